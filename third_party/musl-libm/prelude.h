/* Included before every file of this folder (see README.md): the platform's <math.h> first,
 * then what musl's own internal headers would give. */
#include <features.h>
#include <math.h>

#ifndef hidden
#define hidden __attribute__((__visibility__("hidden")))
#endif
#ifndef weak_alias
#define weak_alias(old, new) extern __typeof(old) new __attribute__((__weak__, __alias__(#old)))
#endif

/* glibc's <math.h> declares a __sin, __cos and __tan (and their long double twins) of its own:
 * musl's kernels of those names are renamed. */
#define __sin __boxpack_musl_sin
#define __cos __boxpack_musl_cos
#define __tan __boxpack_musl_tan
#define __sinl __boxpack_musl_sinl
#define __cosl __boxpack_musl_cosl
#define __tanl __boxpack_musl_tanl

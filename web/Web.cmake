# The web build (the `web` preset, run by scripts/build-web): the game's page and the headless
# runner for node, built with emscripten. See docs/web.md.

# The font baker runs on the build machine, so the build machine's compiler builds it; as a
# step of this build, it is built again whenever its source changes.
set(BOXPACK_HOST_CXX g++ CACHE STRING "The build machine's C++ compiler (for the font baker)")
set(BOXPACK_FONT_BAKER ${CMAKE_BINARY_DIR}/tools/bake-font)
set(BOXPACK_FONT_BAKER_SOURCE ${CMAKE_SOURCE_DIR}/src/platform/gl/tools/BakeFont.cpp)
add_custom_command(OUTPUT ${BOXPACK_FONT_BAKER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tools
    COMMAND ${BOXPACK_HOST_CXX} -std=c++20 -O2 -isystem /usr/include/stb
            ${BOXPACK_FONT_BAKER_SOURCE} -o ${BOXPACK_FONT_BAKER}
    DEPENDS ${BOXPACK_FONT_BAKER_SOURCE}
    COMMENT "Building the font baker for the build machine")
set(BOXPACK_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf CACHE FILEPATH
    "The font the game draws its text in")
# The page's font: printable ASCII (what the game's texts are written in), baked at a height
# the distance field scales up from to the game's largest text without showing it (with its
# spread an eighth of the height, as natively, so outlines weigh the same beside their glyphs).
set(BOXPACK_WEB_FONT_PIXEL_HEIGHT 40 CACHE STRING "The height the web build bakes its font at")
# Bits kept of each distance: 5, a thirty-second of the spread each way, look as 6 and 8 do at
# the sizes the game shows, and cost 5.7 KB gzip less than 6 (docs/web.md).
set(BOXPACK_WEB_FONT_BITS 5 CACHE STRING "The bits of each distance the web build's font keeps")
set(BOXPACK_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/FontData.cpp)
add_custom_command(OUTPUT ${BOXPACK_FONT_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${BOXPACK_FONT_BAKER} ${BOXPACK_FONT_FILE} ${BOXPACK_FONT_SOURCE}
            --pixel-height ${BOXPACK_WEB_FONT_PIXEL_HEIGHT} --bits ${BOXPACK_WEB_FONT_BITS} --ascii
    DEPENDS ${BOXPACK_FONT_BAKER} ${BOXPACK_FONT_FILE}
    COMMENT "Baking the font ${BOXPACK_FONT_FILE}")

# The GL renderer as it is, and the browser back end.
file(GLOB_RECURSE BOXPACK_WEB_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/platform/gl/*.cpp ${CMAKE_SOURCE_DIR}/src/platform/web/*.cpp)
list(FILTER BOXPACK_WEB_SOURCES EXCLUDE REGEX "/src/platform/gl/tools/")
add_library(boxpack_web STATIC ${BOXPACK_WEB_SOURCES} ${BOXPACK_FONT_SOURCE})
target_include_directories(boxpack_web SYSTEM PRIVATE ${BOXPACK_WEB_DEPS}/include/stb)
target_link_libraries(boxpack_web PUBLIC boxpack_core)
boxpack_warnings(boxpack_web)

# The page's assets, split (web/stage-assets.mjs): what the first download preloads (the build
# list, the boot scene, the first level scene, templates, materials) into preload/assets, for
# boxpack.data; the other level scenes into assets/ beside the page, fetched as play reaches
# them.
find_program(BOXPACK_NODE node REQUIRED)
file(GLOB_RECURSE BOXPACK_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
set(BOXPACK_STAGED_ASSETS ${CMAKE_BINARY_DIR}/preload/staged)
add_custom_command(OUTPUT ${BOXPACK_STAGED_ASSETS}
    COMMAND ${BOXPACK_NODE} ${CMAKE_SOURCE_DIR}/web/stage-assets.mjs ${CMAKE_SOURCE_DIR}/assets
            ${CMAKE_BINARY_DIR}/preload/assets ${CMAKE_BINARY_DIR}/assets
    COMMAND ${CMAKE_COMMAND} -E touch ${BOXPACK_STAGED_ASSETS}
    DEPENDS ${BOXPACK_ASSET_FILES} ${CMAKE_SOURCE_DIR}/web/stage-assets.mjs
    COMMENT "Splitting the assets into the preloaded and the fetched")
add_custom_target(boxpack_staged_assets DEPENDS ${BOXPACK_STAGED_ASSETS})

# The page: boxpack.js, boxpack.wasm and boxpack.data (the preloaded assets) beside index.html.
add_executable(boxpack_page ${CMAKE_SOURCE_DIR}/src/app/web/PageMain.cpp)
add_dependencies(boxpack_page boxpack_staged_assets)
set_target_properties(boxpack_page PROPERTIES OUTPUT_NAME boxpack SUFFIX .js)
target_link_libraries(boxpack_page PRIVATE boxpack_web)
boxpack_warnings(boxpack_page)
target_link_options(boxpack_page PRIVATE
    -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=33554432 -sMALLOC=emmalloc -sSUPPORT_LONGJMP=0 -lidbfs.js
    # Less of emscripten's script: no extension is enabled by itself (the page asks for none),
    # no deferred fullscreen or pointer-lock requests, TextDecoder always there, GL strings as
    # WebGL gives them.
    -sGL_SUPPORT_AUTOMATIC_ENABLE_EXTENSIONS=0 -sHTML5_SUPPORT_DEFERRING_USER_SENSITIVE_REQUESTS=0
    -sTEXTDECODER=2 -sGL_EXTENSIONS_IN_PREFIXED_FORMAT=0 -sGL_EMULATE_GLES_VERSION_STRING_FORMAT=0
    "SHELL:--preload-file ${CMAKE_BINARY_DIR}/preload/assets@/assets"
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/page-pre.js")
# binaryen's size passes once more, until nothing changes (emcc's -Oz runs them once): 2 KB
# less gzipped. The features are the ones the module is built with, so it asks no more of a
# browser.
find_program(BOXPACK_WASM_OPT wasm-opt REQUIRED)
add_custom_command(TARGET boxpack_page POST_BUILD
    COMMAND ${BOXPACK_WASM_OPT} -Oz --converge --mvp-features --enable-exception-handling
            --enable-mutable-globals --enable-sign-ext $<TARGET_FILE_DIR:boxpack_page>/boxpack.wasm
            -o $<TARGET_FILE_DIR:boxpack_page>/boxpack.wasm
    VERBATIM)
set_property(TARGET boxpack_page APPEND PROPERTY LINK_DEPENDS ${BOXPACK_STAGED_ASSETS}
    ${CMAKE_SOURCE_DIR}/web/page-pre.js)

# The headless runner, for node: the machine's files as they are.
# It reads numbers as the page does (platform/web/FloatTextLibc.cpp), so that its dumps, which the
# tests hold to the native ones, show the page's reading too.
add_executable(boxpack_sim ${CMAKE_SOURCE_DIR}/src/app/web/SimMain.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/web/FloatTextLibc.cpp)
set_target_properties(boxpack_sim PROPERTIES SUFFIX .js)
target_link_libraries(boxpack_sim PRIVATE boxpack_core)
boxpack_warnings(boxpack_sim)
target_link_options(boxpack_sim PRIVATE
    -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
    "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/sim-pre.js")
set_property(TARGET boxpack_sim APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/sim-pre.js)

# The page around it: index.html, the icons, the manifest, the service worker, and the
# single-file build (web/site.mjs).
# The planner's benchmark module (bench/web/hint.mjs): the page's code without its window, the
# whole shipped build preloaded. Not part of the site.
add_executable(boxpack_hint_bench EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/src/app/web/HintBenchMain.cpp
    ${CMAKE_SOURCE_DIR}/src/platform/web/FloatTextLibc.cpp)
set_target_properties(boxpack_hint_bench PROPERTIES OUTPUT_NAME boxpack-hint-bench SUFFIX .js)
target_link_libraries(boxpack_hint_bench PRIVATE boxpack_core)
boxpack_warnings(boxpack_hint_bench)
target_link_options(boxpack_hint_bench PRIVATE -Oz
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets")

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/sw.js ${CMAKE_BINARY_DIR}/boxpack-single.html
    ${CMAKE_BINARY_DIR}/index.html ${CMAKE_BINARY_DIR}/manifest.webmanifest
    COMMAND ${BOXPACK_NODE} ${CMAKE_SOURCE_DIR}/web/site.mjs ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}
    DEPENDS boxpack_page ${BOXPACK_STAGED_ASSETS} ${CMAKE_SOURCE_DIR}/web/site.mjs
            ${CMAKE_SOURCE_DIR}/web/index.html
            ${CMAKE_SOURCE_DIR}/web/sw.js
    COMMENT "Writing the page, its icons, manifest, service worker and the single-file build")
add_custom_target(boxpack_site ALL DEPENDS ${CMAKE_BINARY_DIR}/sw.js)

# Optimisation, chosen per source file. emcc takes a -Oz or -Os anywhere on a compile line as
# that level with inlining switched off (-fno-inline-functions: even a vector's one-line
# accessors become calls), so each file gets exactly one level here and the preset's flags none.
# - for speed, the code a frame of play runs: the engine's frame (nodes, components, tweens,
#   input), the physics world and its sync with the nodes, ray casts, the holder and the grid's
#   fitting during a drag, the canvas's layout and the renderer's gathering of the scene: -Oz
#   with inlining switched back on, which measured about as fast as -O2 in the headless runner
#   for much less of the download (docs/web.md). Bullet's part of a frame is built for speed too
#   (scripts/build-web).
# - for size (-Oz), the rest: loading and checking scenes, the dump, storage, analytics, the
#   HUD's and the finale's components, the back end's set-up.
set(BOXPACK_WEB_SPEED_LEVEL "-Oz;-finline-functions" CACHE STRING
    "The optimisation flags of the code each frame runs")
set(BOXPACK_WEB_SPEED_SOURCES
    platform/core/Engine.cpp platform/core/Node.cpp platform/core/Scene.cpp
    platform/core/Component.cpp platform/core/Object.cpp platform/core/Math.cpp
    platform/anim/Tween.cpp platform/anim/TweenSystem.cpp platform/input/Input.cpp
    platform/physics/Physics.cpp platform/physics/PhysicsSync.cpp platform/physics/PhysicsStep.cpp
    platform/physics/PhysicsRays.cpp platform/physics/Collider.cpp platform/physics/Rigidbody.cpp
    platform/render/Camera.cpp platform/render/MeshRenderer.cpp
    platform/ui/Canvas.cpp platform/ui/RectTransform.cpp platform/ui/Text.cpp
    platform/gl/DrawList.cpp platform/gl/GlRenderer.cpp
    placement/HolderController.cpp placement/HolderControllerSnap.cpp
    grid/GridArea.cpp grid/FittingSearch.cpp)
list(TRANSFORM BOXPACK_WEB_SPEED_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/src/)
foreach(target boxpack_core boxpack_web boxpack_page boxpack_sim)
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
        if(source IN_LIST BOXPACK_WEB_SPEED_SOURCES)
            set(level ${BOXPACK_WEB_SPEED_LEVEL})
        else()
            set(level -Oz)
        endif()
        set_source_files_properties(${source} DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTIES
            COMPILE_OPTIONS "${level}")
    endforeach()
endforeach()
foreach(source IN LISTS BOXPACK_WEB_SPEED_SOURCES)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "BOXPACK_WEB_SPEED_SOURCES names ${source}, which is not there")
    endif()
endforeach()
# The link optimises for size: binaryen's passes, and link-time optimisation for whatever no
# file's own level says.
target_link_options(boxpack_page PRIVATE -Oz)
# The runner keeps its functions' names, so that a profile of it (node --cpu-prof) names them.
target_link_options(boxpack_sim PRIVATE -Oz --profiling-funcs)

# The page's module with its functions' names, for the table of what its code is made of
# (bench/web/sizes.mjs builds it): the same link, names kept, without binaryen's last passes.
add_executable(boxpack_page_names EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/src/app/web/PageMain.cpp)
set_target_properties(boxpack_page_names PROPERTIES OUTPUT_NAME boxpack-names SUFFIX .js)
get_target_property(BOXPACK_PAGE_LINK_OPTIONS boxpack_page LINK_OPTIONS)
target_link_libraries(boxpack_page_names PRIVATE boxpack_web)
add_dependencies(boxpack_page_names boxpack_staged_assets)
target_link_options(boxpack_page_names PRIVATE ${BOXPACK_PAGE_LINK_OPTIONS} --profiling-funcs)

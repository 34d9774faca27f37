#include <cstdio>

int main(int, char**) {
    std::puts("boxpack");
    return 0;
}

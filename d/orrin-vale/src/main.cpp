#include <cstdio>

int main() {
    std::puts("Orrin Vale 0.1.7");
    return 0;
}

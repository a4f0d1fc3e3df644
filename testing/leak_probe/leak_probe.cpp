// Leaks one block from project code on purpose: run with the project's
// LeakSanitizer suppressions, the leak must still be reported and fail the run.
#include <cstdlib>

namespace {

void* volatile kept = nullptr;

[[gnu::noinline]] void orrin_planted_leak() {
    kept = std::malloc(4096);
    kept = nullptr;
}

}  // namespace

int main() {
    orrin_planted_leak();
    return 0;
}

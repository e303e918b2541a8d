/* The portable build's arc4random. The static C++ runtime refers to it (for
 * std::random_device), and the build machine's C library has it from 2.36
 * on, so a program linked against that would refuse to start on an older
 * one. Defined here, the reference stays inside the program: the kernel's
 * random bytes through getrandom, which C libraries have had since 2.25. */
#include <errno.h>
#include <stdint.h>
#include <sys/random.h>

uint32_t arc4random(void) {
    uint32_t value = 0;
    while (getrandom(&value, sizeof value, 0) < 0 && errno == EINTR) {
    }
    return value;
}

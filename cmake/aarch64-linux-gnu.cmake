# Cross build for 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu and the arm64 multiarch
# packages (scripts/setup aarch64); the tests run under qemu-aarch64 (qemu-user).
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Programs (the m68k and PowerPC compilers, netpbm) from the host; libraries and headers of the
# arm64 packages, which multiarch keeps in /usr/lib/aarch64-linux-gnu beside the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# ctest, GoogleTest's discovery and the tests' own children run the arm64 programs through it;
# the arm64 libc's loader and libraries are where it looks by default.
find_program(VELLUM_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VELLUM_QEMU_AARCH64})

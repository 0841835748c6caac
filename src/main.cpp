/*
 * Runs the program on the desktop backend and returns its result.
 */
#include "app/entry.hpp"

int main(int argc, char** argv) {
    return tramil::run(argc, argv, tramil::desktop::make_backend);
}

#include "app/startup.hpp"

int main() {
    return tramil::start(tramil::shell::make_app);
}

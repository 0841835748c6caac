#include "app/startup.hpp"

int main() {
    return tramil::start(tramil::desktop::make_app);
}

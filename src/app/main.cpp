// Entry point: the program (app/App.h), and a last word in the debug log when it throws.
#include "app/App.h"
#include "logging/Logger.h"

#include <exception>

int main(int argc, char** argv) {
    try {
        return RunApplication(argc, argv);
    } catch (const std::exception& e) {
        Logger::Instance().LogFile("Fatal exception: %s", e.what());
    } catch (...) {
        Logger::Instance().LogFile("Fatal unknown exception.");
    }
    return 1;
}

// Entry point; the full start-up and shutdown sequence grows here as the subsystems land.
#include "core/Version.h"
#include "logging/Logger.h"

int main() {
    Logger::Instance().Init("rimtor_debug.log", "logs", true);
    Logger::Instance().Log("Rimtor force feedback for Le Mans Ultimate");
    Logger::Instance().LogFile("Application Started. Version: %s", kAppVersion);
    Logger::Instance().Log("Main Loop Ended. Clean Exit.");
    return 0;
}

#include "logging/LogDrainThread.h"

#include "base/ThreadName.h"
#include "logging/Logger.h"

#include <chrono>

LogDrainThread::LogDrainThread()
    : m_thread([this] {
          NameThisThread("rimtor-log");
          while (!m_stop.load()) {
              Logger::Instance().DrainDeferred();
              // The loop logs a few lines a minute; 256 queued lines every 50 ms is far more than
              // it ever writes, and each wake-up of this thread is CPU the driver pays for.
              std::this_thread::sleep_for(std::chrono::milliseconds(50));
          }
          Logger::Instance().DrainDeferred();
      }) {}

LogDrainThread::~LogDrainThread() {
    m_stop.store(true);
    m_thread.join();
}

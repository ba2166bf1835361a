#include "logging/LogDrainThread.h"

#include "logging/Logger.h"

#include <chrono>

LogDrainThread::LogDrainThread()
    : m_thread([this] {
          while (!m_stop.load()) {
              Logger::Instance().DrainDeferred();
              std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
          Logger::Instance().DrainDeferred();
      }) {}

LogDrainThread::~LogDrainThread() {
    m_stop.store(true);
    m_thread.join();
}

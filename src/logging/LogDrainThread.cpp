#include "logging/LogDrainThread.h"

#include "base/ThreadName.h"
#include "logging/Logger.h"

LogDrainThread::LogDrainThread()
    : m_thread([this] {
          NameThisThread("rimtor-log");
          Logger& log = Logger::Instance();
          // Asleep until the loop queues a line: the thread costs nothing while the loop is quiet.
          while (!m_stop.load()) {
              log.WaitForDeferred();
              log.DrainDeferred();
          }
          log.DrainDeferred();
      }) {}

LogDrainThread::~LogDrainThread() {
    m_stop.store(true);
    Logger::Instance().WakeDrain();
    m_thread.join();
}

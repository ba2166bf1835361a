// Linux body: a named POSIX semaphore used as an auto-reset event (its count stays at 0 or 1).
#include "game/NamedEvent.h"

#include "game/TrustedOwner_posix.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <cerrno>
#include <ctime>

namespace {

std::string SemName(const std::string& name) { return "/" + name; }

sem_t* Sem(void* h) { return static_cast<sem_t*>(h); }

}  // namespace

bool NamedEvent::CreateOrOpen(const std::string& name, bool* created) {
    Close();
    const std::string sem = SemName(name);
    bool isNew = true;
    sem_t* s = sem_open(sem.c_str(), O_CREAT | O_EXCL, 0600, 0);
    if (s == SEM_FAILED && errno == EEXIST) {
        isNew = false;
        s = sem_open(sem.c_str(), 0);
    }
    if (created) *created = isNew;
    if (s == SEM_FAILED) {
        m_lastError = static_cast<unsigned long>(errno);
        return false;
    }
    m_handle = s;
    return true;
}

NamedEvent::OpenResult NamedEvent::OpenExisting(const std::string& name) {
    Close();
    sem_t* s = sem_open(SemName(name).c_str(), 0);
    if (s == SEM_FAILED) {
        m_lastError = static_cast<unsigned long>(errno);
        return errno == ENOENT ? OpenResult::NotFound : OpenResult::Failed;
    }
    // A named semaphore is the file /dev/shm/sem.NAME. /dev/shm is sticky, so no other user can
    // swap a name of ours for one of theirs between the open and this look.
    struct stat st {};
    if (stat(("/dev/shm/sem." + name).c_str(), &st) != 0) {
        m_lastError = static_cast<unsigned long>(errno);
        sem_close(s);
        return OpenResult::Failed;
    }
    m_owner = static_cast<uint32_t>(st.st_uid);
    if (!TrustedOwner(st.st_uid)) {
        sem_close(s);
        return OpenResult::ForeignOwner;
    }
    m_handle = s;
    return OpenResult::Ok;
}

void NamedEvent::Unlink(const std::string& name) { sem_unlink(SemName(name).c_str()); }

NamedEvent::WaitResult NamedEvent::Wait(uint32_t timeoutMs) {
    if (!m_handle) return WaitResult::Failed;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        // The monotonic clock: a wall-clock step must not stretch or cut the bounded wait.
        if (sem_clockwait(Sem(m_handle), CLOCK_MONOTONIC, &deadline) == 0) return WaitResult::Signaled;
        if (errno == EINTR) continue;
        m_lastError = static_cast<unsigned long>(errno);
        return errno == ETIMEDOUT ? WaitResult::TimedOut : WaitResult::Failed;
    }
}

void NamedEvent::Signal() {
    if (!m_handle) return;
    // An auto-reset event is either set or not: never bank more than one wake-up.
    int value = 0;
    if (sem_getvalue(Sem(m_handle), &value) == 0 && value > 0) return;
    sem_post(Sem(m_handle));
}

void NamedEvent::Close() {
    if (m_handle) sem_close(Sem(m_handle));
    m_handle = nullptr;
}

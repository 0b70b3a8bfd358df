/*
 * Start's threads each loop in Run, taking jobs from the queue Add fills, with the queue and the
 * stop flag under one mutex.
 */
#include "pool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void Makers::Start(unsigned count) {
    for (unsigned k = 0; k < count; ++k) threads_.emplace_back([this] { Run(); });
}

void Makers::Add(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
}

void Makers::Stop() {
    {
        std::lock_guard<std::mutex> lock(lock_);
        stop_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    for (auto& job : jobs_) job();  // given while none ran
    jobs_.clear();
}

void Makers::Run() {
    // Behind the library's threads when the processors are all busy.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        ready_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        // The wait also ends on stop_, but a thread leaves only when the queue is empty, so Stop's
        // join waits for the queued jobs.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so Add and the other threads can go on.
        lock.unlock();
        job();
        lock.lock();
    }
}

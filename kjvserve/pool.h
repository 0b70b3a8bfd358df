// The threads that make the answers which may take long (a search, the
// verses of references or of a topic), beside the library's threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that make the answers which may take long, one job at a time
// each, in the order given.
class Makers {
public:
    ~Makers() { Stop(); }
    void Start(unsigned count);
    void Add(std::function<void()> job);
    // Every job given is done, then the threads end.
    void Stop();

private:
    void Run();

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

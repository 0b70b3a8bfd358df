// The input as the XML parser reads it: read in blocks, converted to UTF-8
// where it is in another encoding and, recovering, its nesting mended, a
// chunk at a time; and the pipe that hands the chunks from a thread that
// reads beside the parser to the parser's.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "formats.h"
#include "xmldecode.h"
#include "xmlmend.h"

// A piece of the parser's text, with the edits and faults of its mending;
// `error` (at `errorAt`) ends the input after it, as `end` does.
struct XmlChunk {
    std::string bytes;
    std::vector<XmlEdit> edits;
    std::vector<XmlMend> mends;
    std::string error;
    SourcePlace errorAt;
    bool end = false;
};

// The input read, converted to UTF-8 and, recovering, mended, a chunk at a
// time.
class XmlSource {
public:
    XmlSource(Input& in, Decoder& decoder, bool recover)
        : in_(in), decoder_(decoder), recover_(recover), raw_(std::move(in.head)), last_(in.fd < 0) {}

    // The next chunk into `chunk` (whose buffer is reused).
    void Next(XmlChunk& chunk);

private:
    Input& in_;
    Decoder& decoder_;
    bool recover_;
    Mender mender_;
    std::string raw_;   // bytes as read
    std::string work_;  // text (UTF-8) not yet in a chunk
    std::string spare_;
    bool last_;
};

// Chunks handed from the thread that reads to the parser's, a few at a time.
class Pipe {
public:
    // False when the parser wants no more (or the chunk was the last).
    bool Put(XmlChunk&& chunk) {
        std::unique_lock<std::mutex> lock(m_);
        room_.wait(lock, [&] { return stop_ || chunks_.size() < 4; });
        if (stop_) return false;
        bool end = chunk.end;
        chunks_.push_back(std::move(chunk));
        ready_.notify_one();
        return !end;
    }
    void Take(XmlChunk& chunk) {
        std::unique_lock<std::mutex> lock(m_);
        ready_.wait(lock, [&] { return !chunks_.empty(); });
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        room_.notify_one();
    }
    void Stop() {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        room_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable room_, ready_;
    std::deque<XmlChunk> chunks_;
    bool stop_ = false;
};


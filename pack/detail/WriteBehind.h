// Writing the pictures on a thread of their own while the walk reads on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pack/detail/WorkQueue.h"
#include "platform/OutputFile.h"
#include "text/ByteStream.h"

namespace pictorel {

// Writes whole files into their folders in the order they were handed over,
// on a thread of its own, so that the file system's work overlaps reading the
// next pictures. It holds a few files at a time, so memory stays bounded.
// A file whose name is taken (NameTakenError) is handed back to the caller,
// in order, and the writing goes on. Any other failure stops the writing:
// files handed over after it are dropped, and it is thrown from the next
// call, so the caller sees what writing each file in turn would have shown.
// Without a thread every file is written within the call that hands it over.
class WriteBehind {
public:
    // Told, on the caller's thread, of a file left out: the tag it was
    // handed over with, its name and the message.
    using Refused =
        std::function<void(std::size_t tag, const std::string& name, const std::string& reason)>;

    // Without `threaded`, or when no thread can be started, every file is
    // written at once.
    WriteBehind(bool threaded, Refused refused);
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Hands over the bytes for the file `name` in `folder`. `bytes` comes back
    // empty, with room kept for the next picture. Throws an earlier failure.
    void write(OutputFolder& folder, std::string name, ByteStream& bytes, std::size_t tag = 0);
    // Waits until every file handed over is written; throws the first failure.
    void finish();
    // The full path of the file whose writing failed (as messages show it);
    // empty while none did.
    std::filesystem::path failedPath() const;

private:
    class WriteJob;

    // Emptied buffers for the next pictures, given back as files are written.
    std::vector<ByteStream> m_spares;
    Refused m_refused;
    WorkQueue m_queue;
};

}  // namespace pictorel

#include "pack/detail/WriteBehind.h"

#include <utility>

#include "pack/PackFolders.h"

namespace pictorel {

namespace {

// Enough to keep the thread busy while the walk reads the next pictures,
// little enough that huge pictures cannot pile up.
constexpr std::size_t maxFilesInHand = 32;
constexpr std::size_t maxBytesInHand = std::size_t{16} << 20;
// Buffers larger than this are given back rather than kept for reuse.
constexpr std::size_t maxSpareBytes = std::size_t{1} << 20;

}  // namespace

class WriteBehind::WriteJob : public WorkQueue::Job {
public:
    WriteJob(OutputFolder& folder, std::string name, std::vector<ByteStream>& spares)
        : m_folder(folder), m_name(std::move(name)), m_spares(spares)
    {
    }

    void run() override { writeChangedFile(m_folder, m_name, bytes.data(), bytes.size()); }

    void deliver() override
    {
        if (bytes.size() <= maxSpareBytes && m_spares.size() < maxFilesInHand) {
            bytes.clear();
            m_spares.push_back(std::move(bytes));
        }
    }

    std::filesystem::path path() const { return m_folder.pathOf(m_name); }

    ByteStream bytes;

private:
    OutputFolder& m_folder;
    std::string m_name;
    std::vector<ByteStream>& m_spares;
};

WriteBehind::WriteBehind(bool threaded)
    : m_queue(threaded ? 1 : 0, {maxFilesInHand, maxBytesInHand})
{
}

void WriteBehind::write(OutputFolder& folder, std::string name, ByteStream& bytes)
{
    auto job = std::make_unique<WriteJob>(folder, std::move(name), m_spares);
    std::swap(job->bytes, bytes);
    if (!m_spares.empty()) {
        std::swap(bytes, m_spares.back());
        m_spares.pop_back();
    }
    const std::size_t size = job->bytes.size();
    m_queue.submit(std::move(job), size);
}

void WriteBehind::finish() { m_queue.finish(); }

std::filesystem::path WriteBehind::failedPath() const
{
    const auto* job = static_cast<const WriteJob*>(m_queue.failedJob());
    return job != nullptr ? job->path() : std::filesystem::path();
}

}  // namespace pictorel

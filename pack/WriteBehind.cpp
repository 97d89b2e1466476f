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
    WriteJob(OutputFolder& folder, std::string name, std::size_t tag, WriteBehind& owner)
        : m_folder(folder), m_name(std::move(name)), m_tag(tag), m_owner(owner)
    {
    }

    void run() override
    {
        try {
            writeChangedFile(m_folder, m_name, bytes.data(), bytes.size(), std::move(blank));
        } catch (const NameTakenError& error) {
            m_refusal = error.what();
        }
    }

    void deliver() override
    {
        if (!m_refusal.empty() && m_owner.m_refused) {
            m_owner.m_refused(m_tag, m_name, m_refusal);
        }
        std::vector<ByteStream>& spares = m_owner.m_spares;
        if (bytes.size() <= maxSpareBytes && spares.size() < maxFilesInHand) {
            bytes.clear();
            spares.push_back(std::move(bytes));
        }
    }

    std::filesystem::path path() const { return m_folder.pathOf(m_name); }
    const std::string& name() const { return m_name; }

    ByteStream bytes;
    OutputFolder::Blank blank;

private:
    OutputFolder& m_folder;
    std::string m_name;
    std::size_t m_tag;
    WriteBehind& m_owner;
    std::string m_refusal;
};

WriteBehind::WriteBehind(bool threaded, Refused refused)
    : m_refused(std::move(refused)), m_queue(threaded ? 1 : 0, {maxFilesInHand, maxBytesInHand})
{
}

void WriteBehind::write(OutputFolder& folder, std::string name, ByteStream& bytes, std::size_t tag)
{
    auto job = std::make_unique<WriteJob>(folder, std::move(name), tag, *this);
    std::swap(job->bytes, bytes);
    if (!m_spares.empty()) {
        std::swap(bytes, m_spares.back());
        m_spares.pop_back();
    }
    // Opening the file here, while the thread links in and closes the ones
    // before, shares the file system's work between both; only a name the
    // folder cannot hold yet is sure to be written.
    if (m_queue.threaded() && !folder.mayHold(job->name())) {
        job->blank = folder.openBlank();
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

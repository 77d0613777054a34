#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <new>

#include "FaultSupport.h"
#include "TestFiles.h"
#include "files/TextOutputStream.h"

// A stream that ends part way, as the last reference to it goes while an exception unwinds,
// puts the document's former text back without allocating: where memory has run out, an
// allocation there would end the program with the document half written. This test program
// counts its allocations, where the address sanitizer does not keep them for itself.
#if !defined(__SANITIZE_ADDRESS__)
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};

void* Allocate(std::size_t size) {
    if (gCounting) ++gAllocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#endif

TEST(TextOutputStream, AStreamEndedPartWayPutsTheFormerTextBackWithoutAllocating) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps the allocations for itself";
#else
    QTemporaryDir dir;
    const QString path = dir.filePath("doc.rtf");
    const std::string original = "{\\rtf1\\margl1800 " + std::string(200 * 1024, 'x') + "}";
    WriteBytes(path, original);
    // A second name has the document rewritten in place.
    ASSERT_TRUE(AddName(path, dir.filePath("other.rtf"))) << std::strerror(errno);

    Ref<TextOutputStream> stream = TextOutputStream::Create(Item(path));
    stream->Write("{\\rtf1\\margl900 " + std::string(100 * 1024, 'n'));
    ASSERT_NE(ReadBytes(path), original);
    gAllocations = 0;
    gCounting = true;
    stream.reset();
    gCounting = false;

    EXPECT_EQ(gAllocations, 0);
    EXPECT_TRUE(ReadBytes(path) == original) << "the former text is not back";
    EXPECT_EQ(EntriesOf(dir.path()), (QStringList{"doc.rtf", "other.rtf"}));
#endif
}

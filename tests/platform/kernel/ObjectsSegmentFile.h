// Test support: the emulated machine's "objects.shm" mapped by the test
// itself, so a test can damage a slot or forge a record as another process
// (or a failing disk) could, and see what the stand-in makes of it.
#pragma once

#include "platform/kernel/SharedObjectSegment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

namespace corvane::testing {

class ObjectsSegmentFile {
public:
    explicit ObjectsSegmentFile(const std::filesystem::path& machineFolder) {
        const int fd = ::open((machineFolder / "objects.shm").c_str(), O_RDWR | O_CLOEXEC);
        struct stat status {};
        if (fd >= 0 && ::fstat(fd, &status) == 0) {
            size_ = static_cast<std::size_t>(status.st_size);
            void* base = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            base_ = base == MAP_FAILED ? nullptr : base;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    ~ObjectsSegmentFile() {
        if (base_ != nullptr) {
            ::munmap(base_, size_);
        }
    }
    ObjectsSegmentFile(const ObjectsSegmentFile&) = delete;
    ObjectsSegmentFile& operator=(const ObjectsSegmentFile&) = delete;

    // The slot of a live object of the name, or null. The slots follow a
    // 4096-byte header.
    win::SharedObjectSlot* slotNamed(std::u16string_view name) const noexcept {
        if (base_ == nullptr) {
            return nullptr;
        }
        auto* slots = reinterpret_cast<win::SharedObjectSlot*>(static_cast<char*>(base_) + 4096);
        for (std::uint32_t i = 0; i < win::SharedObjectSegment::kSlotCount; ++i) {
            if (slots[i].kind != win::SharedObjectKind::Free &&
                slots[i].nameLength == name.size() && slots[i].nameView() == name) {
                return &slots[i];
            }
        }
        return nullptr;
    }

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace corvane::testing

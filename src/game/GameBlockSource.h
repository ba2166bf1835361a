#pragma once
// Where a copy reads the game's block from: bytes at an offset of the block, either in this
// process's memory or in a file that may shrink under the reader (see NamedMapping::ReadAt).
#include "game/NamedMapping.h"
#include "game/SharedMemoryLayout.h"

#include <cstddef>
#include <cstring>

class GameBlockSource {
public:
    // False when the source no longer holds those bytes.
    virtual bool Read(size_t offset, void* dst, size_t len) const = 0;

protected:
    ~GameBlockSource() = default;
};

class MemoryBlockSource final : public GameBlockSource {
public:
    explicit MemoryBlockSource(const SharedDataBlock& block) : m_block(reinterpret_cast<const char*>(&block)) {}
    bool Read(size_t offset, void* dst, size_t len) const override {
        std::memcpy(dst, m_block + offset, len);
        return true;
    }

private:
    const char* m_block;
};

// The block at `base` of an object opened with NamedMapping::OpenReadOnly.
class FileBlockSource final : public GameBlockSource {
public:
    FileBlockSource(const NamedMapping& file, size_t base) : m_file(file), m_base(base) {}
    bool Read(size_t offset, void* dst, size_t len) const override { return m_file.ReadAt(m_base + offset, dst, len); }

private:
    const NamedMapping& m_file;
    size_t m_base;
};

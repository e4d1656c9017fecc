// Growable byte buffer that carries one serialised event record. A module owns one and reuses
// it for every record, so in the steady state it never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

class CByteBuffer {
 public:
  // Owning, empty; grows in whole steps of nGrowStep bytes.
  explicit CByteBuffer(size_t nGrowStep = 1024);
  // Wraps outside memory without owning it. With nGrowStep 0 the block is a fixed window whose
  // size is nLength; otherwise it starts empty and moves to an owned block when it must grow.
  CByteBuffer(void* pData, size_t nLength, size_t nGrowStep);
  ~CByteBuffer();

  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  // Grows the capacity when needed; the position is clamped to the new size. False (and the
  // buffer unchanged) when the memory could not be had. Inline: records call it for every field.
  bool SetSize(size_t nSize) {
    if (nSize > m_nCapacity) return GrowToSize(nSize);
    m_nSize = nSize;
    if (m_nPosition > nSize) m_nPosition = nSize;
    return true;
  }
  // Appends at the position, growing the capacity in whole grow steps; the size becomes at least
  // the new position. Returns whether the data block moved. A write that cannot get its memory
  // is dropped and leaves the buffer as it was.
  bool Write(const void* pData, size_t nBytes);
  // Copies at most size - position bytes and advances; returns the number copied.
  size_t Read(void* pData, size_t nBytes);
  // Origin 0 start, 1 current, 2 end. Seeking past the end grows the capacity, not the size.
  // Returns false and keeps the position for a target before the start or beyond memory.
  bool Seek(ptrdiff_t nOffset, int nOrigin);
  // Hands over the data block (to be released with free when it was owned) and forgets it.
  uint8_t* Detach();
  // Releases an owned block; every counter becomes 0.
  void Free();

  uint8_t* Data() const { return m_pData; }
  size_t Size() const { return m_nSize; }
  size_t Position() const { return m_nPosition; }
  size_t Capacity() const { return m_nCapacity; }
  size_t GrowStep() const { return m_nGrowStep; }
  bool OwnsData() const { return m_bOwns; }

 private:
  // Makes room for nNeeded bytes; sets *pMoved when the block changed. False on failure.
  bool Reserve(size_t nNeeded, bool* pMoved);
  // SetSize beyond the capacity.
  bool GrowToSize(size_t nSize);

  size_t m_nGrowStep;
  size_t m_nPosition = 0;
  size_t m_nCapacity = 0;
  size_t m_nSize = 0;
  uint8_t* m_pData = nullptr;
  bool m_bOwns = true;
};

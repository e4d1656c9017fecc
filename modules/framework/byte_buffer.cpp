/*
 * Manages one memory block with a size, a capacity and a single position shared by reads and
 * writes. Write, Seek and GrowToSize get their memory through Reserve, which changes no member
 * until the memory is there. The position may pass the size after a seek, but never the capacity.
 * The ownership flag decides whether growth resizes the block or replaces it, and whether Free
 * releases it.
 */
#include "byte_buffer.h"

#include <cstdlib>
#include <cstring>

CByteBuffer::CByteBuffer(size_t nGrowStep) : m_nGrowStep(nGrowStep) {}

CByteBuffer::CByteBuffer(void* pData, size_t nLength, size_t nGrowStep)
    : m_nGrowStep(nGrowStep),
      m_nCapacity(pData ? nLength : 0),
      m_nSize(pData && nGrowStep == 0 ? nLength : 0),
      m_pData(static_cast<uint8_t*>(pData)),
      m_bOwns(false) {}

CByteBuffer::~CByteBuffer() { Free(); }

bool CByteBuffer::Reserve(size_t nNeeded, bool* pMoved) {
  if (nNeeded <= m_nCapacity) return true;
  if (m_nGrowStep == 0) return false;
  size_t missing = nNeeded - m_nCapacity;
  // Rounds up to whole steps: with capacity 1024, step 1024 and 2500 bytes needed, 1476 are
  // missing, which takes 2 steps and gives 3072. The next check rejects a total that would wrap
  // around.
  size_t steps = missing / m_nGrowStep + (missing % m_nGrowStep != 0);
  if (steps > (SIZE_MAX - m_nCapacity) / m_nGrowStep) return false;
  size_t capacity = m_nCapacity + steps * m_nGrowStep;
  uint8_t* block;
  if (m_bOwns) {
    block = static_cast<uint8_t*>(realloc(m_pData, capacity));
    // A failed realloc leaves the old block valid, and m_pData still points to it.
    if (!block) return false;
  } else {
    // Outside memory is never resized or freed: move to a block of our own.
    block = static_cast<uint8_t*>(malloc(capacity));
    if (!block) return false;
    if (m_nSize) memcpy(block, m_pData, m_nSize);
    m_bOwns = true;
  }
  // Bytes between the old size and a later write after a far seek read as zero.
  memset(block + m_nCapacity, 0, capacity - m_nCapacity);
  // Has to come before m_pData is overwritten; the first allocation also counts as a move.
  if (pMoved) *pMoved = block != m_pData;
  m_pData = block;
  m_nCapacity = capacity;
  return true;
}

bool CByteBuffer::GrowToSize(size_t nSize) {
  if (!Reserve(nSize, nullptr)) return false;
  m_nSize = nSize;
  if (m_nPosition > nSize) m_nPosition = nSize;
  return true;
}

bool CByteBuffer::Write(const void* pData, size_t nBytes) {
  if (nBytes > SIZE_MAX - m_nPosition) return false;
  bool moved = false;
  size_t end = m_nPosition + nBytes;
  if (!Reserve(end, &moved)) return false;
  if (nBytes) memcpy(m_pData + m_nPosition, pData, nBytes);
  m_nPosition = end;
  if (m_nSize < end) m_nSize = end;
  return moved;
}

size_t CByteBuffer::Read(void* pData, size_t nBytes) {
  // After a seek past the size the plain difference would wrap to a huge count, so nothing is
  // available then.
  size_t avail = m_nSize > m_nPosition ? m_nSize - m_nPosition : 0;
  if (nBytes > avail) nBytes = avail;
  if (nBytes) memcpy(pData, m_pData + m_nPosition, nBytes);
  m_nPosition += nBytes;
  return nBytes;
}

bool CByteBuffer::Seek(ptrdiff_t nOffset, int nOrigin) {
  size_t base;
  switch (nOrigin) {
    case 0: base = 0; break;
    case 1: base = m_nPosition; break;
    case 2: base = m_nSize; break;
    default: return false;
  }
  size_t target;
  if (nOffset < 0) {
    // Unsigned negation gives the distance even for the lowest ptrdiff_t, whose negative does not
    // fit the type. With size 100, origin 2 and offset -30, back is 30 and the target 70.
    size_t back = size_t(0) - size_t(nOffset);
    if (back > base) return false;
    target = base - back;
  } else {
    if (size_t(nOffset) > SIZE_MAX - base) return false;
    target = base + size_t(nOffset);
  }
  if (!Reserve(target, nullptr)) return false;
  m_nPosition = target;
  return true;
}

uint8_t* CByteBuffer::Detach() {
  uint8_t* block = m_pData;
  m_pData = nullptr;
  m_nPosition = m_nCapacity = m_nSize = 0;
  // An empty buffer counts as owning, so the next growth calls realloc on null, which allocates. A
  // caller that must know whether to free the block has to ask OwnsData before detaching.
  m_bOwns = true;
  return block;
}

void CByteBuffer::Free() {
  if (m_bOwns) free(m_pData);
  m_pData = nullptr;
  m_nPosition = m_nCapacity = m_nSize = 0;
  m_bOwns = true;
}

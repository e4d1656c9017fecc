/*
 * Hands out fixed-size nodes cut from larger blocks, under one lock. Blocks form one chain, which
 * lives until the destructor; free nodes form another, taken at the head by Alloc and refilled at
 * the tail by Free or Grow. Nodes are raw memory, so callers construct and destroy what they put
 * in them.
 */
#include "node_pool.h"

#include <cstdlib>
#include <cstring>


namespace {

// Blocks and free nodes keep their link in their first pointer-sized bytes.
inline void*& Link(void* p) { return *static_cast<void**>(p); }

void* HeapBlock(size_t bytes) { return std::malloc(bytes); }

}  // namespace

// The node size is raised to at least a pointer, because a free node stores its link in itself. If
// the first Grow fails the pool starts empty and Alloc tries again.
CNodePool::CNodePool(size_t nodeSize, int firstBlockNodes, int growth)
    : m_nodeSize(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize),
      m_growth(growth),
      m_allocator(HeapBlock) {
  InitializeCriticalSection(&m_lock);
  Grow(firstBlockNodes);
}

CNodePool::~CNodePool() {
  void* block = m_firstBlock;
  while (block) {
    void* next = Link(block);
    std::free(block);
    block = next;
  }
  DeleteCriticalSection(&m_lock);
}

void CNodePool::SetBlockAllocator(BlockAllocator allocator) {
  EnterCriticalSection(&m_lock);
  m_allocator = allocator ? allocator : HeapBlock;
  LeaveCriticalSection(&m_lock);
}

// Apart from the constructor, callers must hold m_lock.
bool CNodePool::Grow(int nodes) {
  if (nodes <= 0) return false;
  char* block = static_cast<char*>(m_allocator(nodes * m_nodeSize + sizeof(void*)));
  if (!block) return false;
  Link(block) = nullptr;
  if (m_lastBlock)
    Link(m_lastBlock) = block;
  else
    m_firstBlock = block;
  m_lastBlock = block;

  char* node = block + sizeof(void*);
  for (int i = 0; i < nodes; ++i, node += m_nodeSize) {
    Link(node) = nullptr;
    if (m_lastFree)
      Link(m_lastFree) = node;
    else
      m_firstFree = node;
    m_lastFree = node;
  }
  return true;
}

void* CNodePool::Alloc() {
  EnterCriticalSection(&m_lock);
  if (!m_firstFree && !Grow(m_growth)) {
    LeaveCriticalSection(&m_lock);
    return nullptr;
  }
  void* node = m_firstFree;
  m_firstFree = Link(node);
  // Without this reset, the next Free would write its link into a node already handed out.
  if (!m_firstFree) m_lastFree = nullptr;
  LeaveCriticalSection(&m_lock);
  return node;
}

void CNodePool::Free(void* node) {
  if (!node) return;
  EnterCriticalSection(&m_lock);
  // The link overwrites the node's first bytes, so its contents can't be read after this.
  Link(node) = nullptr;
  if (m_lastFree)
    Link(m_lastFree) = node;
  else
    m_firstFree = node;
  m_lastFree = node;
  LeaveCriticalSection(&m_lock);
}

// Function-local statics: made on first use, destroyed (blocks freed) when the process exits.
CNodePool& SlotNodePool() {
  static CNodePool pool(kSlotNodeBytes, 512, 64);
  return pool;
}

CNodePool& ValueNodePool() {
  static CNodePool pool(kValueNodeBytes, 1024, 128);
  return pool;
}

CNodePool& PieItemPool() {
  static CNodePool pool(kPieItemBytes, 6, 4);
  return pool;
}

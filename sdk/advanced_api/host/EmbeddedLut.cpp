/*
 * Ties one entry in the LUT registry to this object's lifetime. m_held is set only after the
 * registry accepts an entry, so Remove acts on names this object registered itself.
 */
#include "host/EmbeddedLut.h"

#include "rawdev/LutManager.h"

#include <span>

CEmbeddedLut::~CEmbeddedLut() {
  // A destructor is noexcept by default, so an exception leaving Remove would end the process.
  try {
    Remove();
  } catch (...) {
  }
}

void CEmbeddedLut::Register(const corvel::CLIP_INFO& block) {
  if (!block.lutPresent) {
    Remove();
    return;
  }
  if (m_held && m_held->first == block.displayName && m_held->second == block.lutName) return;
  Remove();
  CLutManager* manager = CLutManager::GetInstance();
  if (manager == nullptr) return;
  if (manager->addNrtLut(block.displayName, block.lutName, std::span<const std::uint8_t>(block.lutData)) ==
      corvel::rc::OK)
    m_held.emplace(block.displayName, block.lutName);
}

void CEmbeddedLut::Remove() {
  if (!m_held) return;
  if (CLutManager* manager = CLutManager::GetInstance()) manager->removeNrtLut(m_held->first, m_held->second);
  m_held.reset();
}

// Capability containers in moveable global memory: the answers handed to the host (which
// frees them) and the host's own container read on MSG_SET. Every function sets the
// session's codes on failure and returns 1 on success, 0 on failure.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/container.h"
#include "shared/twain.h"

// Answers `cap` with a one-value container.
int AnswerOneValue(TW_CAPABILITY& cap, TW_UINT16 itemType, uint32_t item);
// Answers `cap` with an enumeration of integer items.
int AnswerEnumeration(TW_CAPABILITY& cap, TW_UINT16 itemType, std::span<const uint32_t> items,
                      uint32_t currentIndex, uint32_t defaultIndex);
// Answers `cap` with a one-value TWTY_UINT32 whose item is the handle of a zero-filled block
// of `blockBytes` holding `text` (cut to fit, always terminated). The host frees both.
int AnswerTextBlock(TW_CAPABILITY& cap, uint32_t blockBytes, std::string_view text);

// The value of the host's container for MSG_SET. The handle must be a real global block
// large enough for the container it claims; otherwise TWCC_BADVALUE and no value.
std::optional<SetValue> ReadHostSetValue(const TW_CAPABILITY& cap, bool acceptBool);

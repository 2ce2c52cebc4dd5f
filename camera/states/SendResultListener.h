// Told by the send screen what became of the file it was given.
#pragma once

#include <cstdint>

#include <windows.h>

class SendResultListener {
 public:
  virtual ~SendResultListener() = default;
  // 1: the file was deleted, or its deletion failed; the screen below should close when it gets the focus back.
  virtual void onSendResult(uint32_t result) = 0;
  virtual void onFileDeleted(const WCHAR* path) = 0;
};

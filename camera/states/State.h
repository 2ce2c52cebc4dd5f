// The base of every screen: told when it enters and leaves the stack and when it gains and loses the focus,
// and an input listener it registers with the key manager itself.
#pragma once

#include "runtime/InputListener.h"

class State : public InputListener {
 public:
  ~State() override = default;
  virtual void onFocus() {}
  virtual void onBlur() {}
  virtual void onAdd() {}
  virtual void onRemove() {}
};

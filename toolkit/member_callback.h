// CMemberCallback: the listener that carries clicks from buttons and bars
// to their owner. It holds a target object and one of its member functions;
// Invoke calls that function with the argument record and the message code.
#pragma once

#include <cstdint>
#include <functional>

class CWindow;

// Buttons invoke with {button, -1}; a bar invokes with {bar, buttonIndex}.
struct sCALLBACK_ARGS {
  CWindow* sender = nullptr;
  int32_t index = -1;
};

class CMemberCallback {
 public:
  template <class T>
  CMemberCallback(T* target, void (T::*member)(const sCALLBACK_ARGS&, uint32_t))
      : call_([target, member](const sCALLBACK_ARGS& a, uint32_t m) { (target->*member)(a, m); }) {}
  // A plain function object (tests, free functions).
  explicit CMemberCallback(std::function<void(const sCALLBACK_ARGS&, uint32_t)> f) : call_(std::move(f)) {}
  virtual ~CMemberCallback() = default;
  CMemberCallback(const CMemberCallback&) = delete;
  CMemberCallback& operator=(const CMemberCallback&) = delete;

  virtual void Invoke(const sCALLBACK_ARGS& args, uint32_t message) {
    if (call_) call_(args, message);
  }

 private:
  std::function<void(const sCALLBACK_ARGS&, uint32_t)> call_;
};

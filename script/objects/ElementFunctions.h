#pragma once
// The member codes the image classes map onto the array function of the same
// name, for 2-D arrays and volumes alike.

#include <cstdint>

#include "script/objects/MemberTable.h"

namespace scriptMemberTable {

// Runs the array's function for the code; false for a code not among them.
template <class Array>
bool ApplyNamedElementFunction(uint32_t code, Array& a) {
  switch (code) {
    case Code("acos"): a.acos(); break;
    case Code("acsh"): a.acosh(); break;
    case Code("asin"): a.asin(); break;
    case Code("asnh"): a.asinh(); break;
    case Code("atan"): a.atan(); break;
    case Code("atnh"): a.atanh(); break;
    case Code("cos "): a.cos(); break;
    case Code("cosh"): a.cosh(); break;
    case Code("sin "): a.sin(); break;
    case Code("sinh"): a.sinh(); break;
    case Code("tan "): a.tan(); break;
    case Code("tanh"): a.tanh(); break;
    case Code("exp "): a.exp(); break;
    case Code("log "): a.log(); break;
    case Code("lg10"): a.log10(); break;
    case Code("log2"): a.log2(); break;
    case Code("pow2"): a.pow2(); break;
    case Code("pw10"): a.pow10(); break;
    case Code("sqr "): a.sq(); break;
    case Code("sqrt"): a.sqrt(); break;
    default: return false;
  }
  return true;
}

}  // namespace scriptMemberTable

#pragma once
// The argument layer every builtin handler uses: reading the argument list
// into its 16 values and reading an argument as a number, string, image,
// 3-D image, stack or variable of the caller, each with the builtin's own
// message for a wrong kind ("%s" is the argument's name).

class TImage;
class TImage3D;
class TImageStack;
class TVariable;

inline constexpr int kMaxBuiltinArguments = 16;

// Empties ret_value, requires "(" and evaluates up to 16 comma-separated
// arguments into args; returns their count. The token ")" is current after.
// lendVariables: a variable written alone is lent to its argument (borrowed:
// never freed through it) instead of copied, for a handler that only reads
// it.
int GetFunctionParameters(TVariable* args, bool lendVariables = false);
// The value itself for a computed value (named "arg"), else the caller's
// variable of that name, or null.
TVariable* find_image_var(TVariable& argument);

// The number of an INT or NUMBER argument (other kinds end the run with the
// value's own message).
float NumberArgument(TVariable& argument);
// A width or cut-off of a builtin (what names it): 0 and NaN, which would
// turn every pixel of the result into NaN or nothing, end the run before
// any work with "<what>: <value> is not a valid width", naming the value.
float WidthArgument(TVariable& argument, const char* what);
// An angle of a builtin: a number that is not finite ends the run with
// "<what>: <value> is not a finite number".
float AngleArgument(TVariable& argument, const char* what);
// A physical quantity of a builtin or member (what names it, quantity says
// what it is): a number that is not finite, or lies outside the values the
// quantity takes, ends the run before any work with "<what>: <value> is not
// a valid <quantity>", naming the value. Any finite number, 0 and above,
// above 0, or a cell angle (above 0 and below 180 degrees).
enum class QuantityRange { Finite, NotNegative, Positive, CellAngle };
float QuantityArgument(TVariable& argument, const char* what, const char* quantity, QuantityRange range);
// The text of a STRING argument; other kinds end the run with message.
const char* StringArgument(TVariable& argument, const char* message);
// An image argument (IMAGE or COMPLEXIMAGE) of the caller or computed; other
// kinds end the run with message. The image may be null (a variable never
// given one): the handler decides.
TImage* ImageArgument(TVariable& argument, const char* message);
TImage3D* Image3DArgument(TVariable& argument, const char* message);
TImageStack* StackArgument(TVariable& argument, const char* message);
// The caller's variable an output argument names. It must be written as a
// plain variable: otherwise the run ends with "Argument %s to <builtin> must
// be a variable", and nothing is written.
TVariable* OutputVariable(TVariable& argument, const char* builtin);
// Ends the run with message, "%s" replaced by the argument's name (at most
// 255 characters).
[[noreturn]] void NamedArgumentError(const char* message, const TVariable& argument);

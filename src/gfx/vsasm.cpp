/*
 * Turns vs.1.1 vertex-shader text into a checked instruction list, and such a list into GLSL
 * statements. VsAssemble cuts the text into lines and hands them in order to one Assembler, whose
 * Line method parses an instruction, applies the register rules and appends it to the program. The
 * assembler carries two things from line to line: whether the version was seen and which
 * components of each temporary have been written. VsToGlsl relies on those checks and does not
 * repeat them. Its output calls vsRsq from VsGlslHelpers and uses v, c and output names that the
 * surrounding shader must declare.
 */
#include "gfx/vsasm.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct OpInfo {
  const char* name;
  VsOp op;
  // Operands after the destination, so an instruction takes sources + 1 in all. The matrix of m4x4
  // counts as one although it covers four registers.
  int sources;
};
constexpr OpInfo kOps[] = {
    {"mov", VsOp::Mov, 1}, {"add", VsOp::Add, 2}, {"sub", VsOp::Sub, 2}, {"mul", VsOp::Mul, 2},
    {"mad", VsOp::Mad, 3}, {"dp3", VsOp::Dp3, 2}, {"dp4", VsOp::Dp4, 2}, {"min", VsOp::Min, 2},
    {"max", VsOp::Max, 2}, {"rsq", VsOp::Rsq, 1}, {"m4x4", VsOp::M4x4, 2},
};

std::string Lower(std::string s) {
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 may have.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

int ComponentIndex(char ch) {
  switch (ch) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'w': return 3;
    default: return -1;
  }
}

// Parser and rule checker for one program. It holds state between lines, so each program needs a
// fresh one. The error pointer may be null, in which case failures are reported by the return
// value alone.
class Assembler {
 public:
  explicit Assembler(std::string* err) : err_(err) {}

  // Always returns false, so that a caller can report and give up in one return statement.
  bool Fail(int line, const std::string& why) {
    if (err_) {
      char head[32];
      std::snprintf(head, sizeof head, "line %d: ", line);
      *err_ = head + why;
    }
    return false;
  }

  // Register name without modifiers: type and index.
  bool ParseRegister(int line, const std::string& name, VsRegType* type, int* index) {
    // Reads the decimal index from position `from` to the end of the name. At most three digits
    // are taken, so n cannot overflow: "c007" reads as 7, "c0007" is refused. *index is set only
    // on success.
    auto number = [&](size_t from, int limit, const char* what) {
      if (from >= name.size() || name.size() - from > 3) return Fail(line, std::string("bad register '") + name + "'");
      int n = 0;
      for (size_t i = from; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return Fail(line, "bad register '" + name + "'");
        n = n * 10 + (name[i] - '0');
      }
      if (n >= limit) return Fail(line, std::string(what) + " register '" + name + "' out of range");
      *index = n;
      return true;
    };
    // Names are compared in lower case, because Line lowers the whole text before it gets here.
    if (name == "opos") {
      *type = VsRegType::Pos;
      *index = 0;
      return true;
    }
    if (name == "ofog") {
      *type = VsRegType::Fog;
      *index = 0;
      return true;
    }
    if (name.rfind("od", 0) == 0) {
      *type = VsRegType::Colour;
      return number(2, kVsColourCount, "colour output");
    }
    if (name.rfind("ot", 0) == 0) {
      *type = VsRegType::TexCoord;
      return number(2, kVsTexCoordCount, "texture output");
    }
    if (!name.empty() && name[0] == 'v') {
      *type = VsRegType::Input;
      return number(1, kVsInputCount, "input");
    }
    if (!name.empty() && name[0] == 'r') {
      *type = VsRegType::Temp;
      return number(1, kVsTempCount, "temporary");
    }
    if (!name.empty() && name[0] == 'c') {
      *type = VsRegType::Const;
      return number(1, kVsConstCount, "constant");
    }
    return Fail(line, "unknown register '" + name + "'");
  }

  bool ParseDest(int line, const std::string& text, VsDest* d) {
    std::string name = text, mask;
    size_t dot = text.find('.');
    if (dot != std::string::npos) {
      name = text.substr(0, dot);
      mask = text.substr(dot + 1);
      if (mask.empty()) return Fail(line, "empty write mask in '" + text + "'");
    }
    int index = 0;
    if (!ParseRegister(line, name, &d->type, &index)) return false;
    // The cast loses nothing as long as no register limit exceeds 256, since ParseRegister has
    // checked the index against its limit.
    d->index = static_cast<uint8_t>(index);
    if (d->type == VsRegType::Input || d->type == VsRegType::Const)
      return Fail(line, "register '" + name + "' cannot be written");
    if (mask.empty()) {
      // Without a written mask all four components are written, but fog has only x. Setting 0x1
      // here lets a plain oFog pass where an explicit .xyzw is refused below.
      d->mask = d->type == VsRegType::Fog ? 0x1 : 0xF;
      return true;
    }
    d->mask = 0;
    // Components must rise strictly, which rules out both disorder and repeats: ".xz" gives mask
    // 0x5, while ".zx" and ".xx" fail.
    int last = -1;
    for (char ch : mask) {
      int c = ComponentIndex(ch);
      if (c < 0) return Fail(line, "bad write mask '." + mask + "'");
      if (c <= last) return Fail(line, "write mask '." + mask + "' out of order");
      last = c;
      d->mask = static_cast<uint8_t>(d->mask | (1 << c));
    }
    if (d->type == VsRegType::Fog && d->mask != 0x1) return Fail(line, "oFog takes only the x component");
    return true;
  }

  bool ParseSource(int line, const std::string& text, VsSource* s) {
    std::string t = text;
    s->negate = false;
    if (!t.empty() && t[0] == '-') {
      s->negate = true;
      // Trimmed again so that a space after the minus is accepted.
      t = Trim(t.substr(1));
    }
    std::string name = t, swz;
    size_t dot = t.find('.');
    if (dot != std::string::npos) {
      name = t.substr(0, dot);
      swz = t.substr(dot + 1);
      if (swz.empty() || swz.size() > 4) return Fail(line, "bad swizzle in '" + text + "'");
    }
    int index = 0;
    if (!ParseRegister(line, name, &s->type, &index)) return false;
    s->index = static_cast<uint8_t>(index);
    if (s->type != VsRegType::Input && s->type != VsRegType::Temp && s->type != VsRegType::Const)
      return Fail(line, "output register '" + name + "' cannot be read");
    // Starts as the identity, which is what a source without a swizzle keeps.
    for (int i = 0; i < 4; ++i) s->swizzle[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < swz.size(); ++i) {
      int c = ComponentIndex(swz[i]);
      if (c < 0) return Fail(line, "bad swizzle '." + swz + "'");
      s->swizzle[i] = static_cast<uint8_t>(c);
    }
    // A short swizzle repeats its last letter: ".xy" becomes x, y, y, y and ".x" becomes x four
    // times. The test i > 0 skips the loop when there was no swizzle, where there is no last
    // letter to repeat.
    for (size_t i = swz.size(); i > 0 && i < 4; ++i) s->swizzle[i] = s->swizzle[swz.size() - 1];
    return true;
  }

  bool Line(int line, const std::string& raw, VsProgram* prog) {
    std::string text = raw;
    // Everything after a semicolon is a remark. Lines left empty are accepted, even ahead of the
    // version line.
    size_t semi = text.find(';');
    if (semi != std::string::npos) text.resize(semi);
    text = Trim(Lower(text));
    if (text.empty()) return true;
    if (!sawVersion_) {
      if (text == "vs.1.1" || text == "vs.1.0") {
        sawVersion_ = true;
        prog->major = 1;
        // Character 5 is the digit after the second dot, so "vs.1.1" gives 1 and "vs.1.0" gives 0.
        prog->minor = static_cast<uint8_t>(text[5] - '0');
        return true;
      }
      return Fail(line, "shader text must begin with vs.1.1");
    }
    size_t sp = 0;
    while (sp < text.size() && !std::isspace(static_cast<unsigned char>(text[sp]))) ++sp;
    std::string opName = text.substr(0, sp);
    const OpInfo* info = nullptr;
    for (const OpInfo& o : kOps)
      if (opName == o.name) info = &o;
    if (!info) {
      if (opName.rfind("vs.", 0) == 0) return Fail(line, "second version line '" + opName + "'");
      return Fail(line, "unknown instruction '" + opName + "'");
    }
    std::vector<std::string> operands;
    std::string rest = Trim(text.substr(sp));
    if (!rest.empty()) {
      size_t from = 0;
      // Splits at commas and keeps empty pieces, so "mov r0," yields two operands and passes the
      // count below; the test for empty operands then catches it.
      for (;;) {
        size_t comma = rest.find(',', from);
        operands.push_back(Trim(rest.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
      }
    }
    if (static_cast<int>(operands.size()) != info->sources + 1) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s takes %d operands, %d given", info->name, info->sources + 1,
                    static_cast<int>(operands.size()));
      return Fail(line, buf);
    }
    for (const std::string& o : operands)
      if (o.empty()) return Fail(line, "empty operand");
    // Filled locally and appended only at the end, so a refused line adds nothing to prog->code.
    VsInstruction ins;
    ins.op = info->op;
    ins.line = line;
    ins.srcCount = static_cast<uint8_t>(info->sources);
    if (!ParseDest(line, operands[0], &ins.dst)) return false;
    for (int i = 0; i < info->sources; ++i)
      if (!ParseSource(line, operands[i + 1], &ins.src[i])) return false;

    // One constant register an instruction (a matrix macro reads its rows
    // through its own operand).
    int constReg = -1;
    // -1 means none met yet. The same register may be read twice: "mad r0, c4, r1, c4" passes,
    // with c5 as the last operand it fails.
    for (int i = 0; i < ins.srcCount; ++i) {
      const VsSource& s = ins.src[i];
      if (s.type != VsRegType::Const || (ins.op == VsOp::M4x4 && i == 1)) continue;
      if (constReg >= 0 && constReg != s.index) return Fail(line, "only one constant register may be read by an instruction");
      constReg = s.index;
    }
    if (ins.op == VsOp::M4x4) {
      const VsSource& m = ins.src[1];
      if (m.type != VsRegType::Const) return Fail(line, "m4x4 takes its matrix from constant registers");
      if (m.negate || m.swizzle[0] != 0 || m.swizzle[1] != 1 || m.swizzle[2] != 2 || m.swizzle[3] != 3)
        return Fail(line, "m4x4 matrix cannot take a swizzle or a minus");
      // The matrix covers four registers from m.index on, c4 meaning c4 to c7, so the last start
      // allowed is kVsConstCount - 4.
      if (m.index + 3 >= kVsConstCount) return Fail(line, "m4x4 matrix runs past the constant registers");
      // A constant used as the vector must be one of the matrix's own four registers.
      if (constReg >= 0 && (constReg < m.index || constReg > m.index + 3))
        return Fail(line, "only one constant register may be read by an instruction");
      // The macro stands for four dp4 steps, and writing the vector in one of them would change
      // what the later ones read.
      if (ins.src[0].type == ins.dst.type && ins.src[0].index == ins.dst.index)
        return Fail(line, "m4x4 cannot write the register it reads");
    }
    if (ins.op == VsOp::Rsq) {
      // A scalar instruction reads one component: the one a single-letter
      // swizzle names, else w.
      VsSource& s = ins.src[0];
      // By now a single letter has been spread over all four places, so equal entries mean that
      // one component was named.
      bool replicated = s.swizzle[0] == s.swizzle[1] && s.swizzle[1] == s.swizzle[2] && s.swizzle[2] == s.swizzle[3];
      if (!replicated) {
        bool identity = s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
        if (!identity) return Fail(line, "rsq reads a single component");
        // Turning the default into w four times lets ComponentsRead and VsToGlsl simply take the
        // first place. This has to come before the check of unwritten temporaries, which uses the
        // swizzle.
        for (uint8_t& c : s.swizzle) c = 3;
      }
    }
    // One input register an instruction (the same one may be read twice).
    int inputReg = -1;
    for (int i = 0; i < ins.srcCount; ++i) {
      const VsSource& s = ins.src[i];
      if (s.type != VsRegType::Input) continue;
      if (inputReg >= 0 && inputReg != s.index) return Fail(line, "only one input register may be read by an instruction");
      inputReg = s.index;
    }
    // Every component of a temporary that is read must have been written
    // before.
    for (int i = 0; i < ins.srcCount; ++i) {
      const VsSource& s = ins.src[i];
      if (s.type != VsRegType::Temp || (ins.op == VsOp::M4x4 && i == 1)) continue;
      // After "mov r0.xy, v0", a dp3 on r0 reads mask 0x7 of which 0x3 is written; 0x4 is left
      // over and the message names r0.z.
      const uint8_t unwritten = static_cast<uint8_t>(ComponentsRead(ins, s) & ~tempWritten_[s.index]);
      if (unwritten) {
        char buf[80];
        int c = 0;
        while (!(unwritten & (1 << c))) ++c;
        std::snprintf(buf, sizeof buf, "temporary r%d.%c is read before it is written", s.index, "xyzw"[c]);
        return Fail(line, buf);
      }
    }
    // Marked only after the read check, so an instruction cannot satisfy its own read: a first
    // "add r0, r0, c0" is refused.
    if (ins.dst.type == VsRegType::Temp)
      tempWritten_[ins.dst.index] = static_cast<uint8_t>(tempWritten_[ins.dst.index] | ins.dst.mask);
    for (int i = 0; i < ins.srcCount; ++i)
      if (ins.src[i].type == VsRegType::Input) prog->inputsRead = static_cast<uint16_t>(prog->inputsRead | (1u << ins.src[i].index));
    prog->code.push_back(ins);
    return true;
  }

  // The components of a source an instruction reads: those the write mask
  // selects for the per-component operations, three or four for the dot
  // products and the matrix macro's vector, one for rsq.
  static uint8_t ComponentsRead(const VsInstruction& ins, const VsSource& s) {
    int lanes = 0;
    switch (ins.op) {
      case VsOp::Dp3: lanes = 0x7; break;
      case VsOp::Dp4:
      case VsOp::M4x4: lanes = 0xF; break;
      case VsOp::Rsq: lanes = 0x1; break;
      default: lanes = ins.dst.mask; break;
    }
    // Lanes are places after the swizzle and have to be traced back to register components. For
    // "mul r1.x, r0.wzyx, c0" only lane 0 counts, and it reads w, giving 0x8.
    uint8_t read = 0;
    for (int c = 0; c < 4; ++c)
      if (lanes & (1 << c)) read = static_cast<uint8_t>(read | (1 << s.swizzle[c]));
    return read;
  }

  // Read by VsAssemble after the last line, to refuse a text that has nothing but blank lines and
  // remarks.
  bool sawVersion_ = false;
  // One mask for each temporary, bit 0 for x up to bit 3 for w; bits are only ever added.
  uint8_t tempWritten_[kVsTempCount] = {};

 private:
  std::string* err_;
};

const char kComp[] = "xyzw";

// Writes a source as a GLSL expression that can stand next to an operator without further
// brackets. An input whose bit is missing from `declared` is replaced by the constant 0, 0, 0, 1.
std::string SourceGlsl(const VsSource& s, uint16_t declared) {
  std::string reg;
  char buf[24];
  switch (s.type) {
    case VsRegType::Input:
      if (!(declared & (1u << s.index))) {
        reg = "vec4(0.0, 0.0, 0.0, 1.0)";
      } else {
        std::snprintf(buf, sizeof buf, "v%d", s.index);
        reg = buf;
      }
      break;
    case VsRegType::Temp:
      std::snprintf(buf, sizeof buf, "r%d", s.index);
      reg = buf;
      break;
    // Only constants get here, since ParseSource refuses output registers as sources.
    default:
      std::snprintf(buf, sizeof buf, "c[%d]", s.index);
      reg = buf;
      break;
  }
  bool identity = s.swizzle[0] == 0 && s.swizzle[1] == 1 && s.swizzle[2] == 2 && s.swizzle[3] == 3;
  if (!identity) {
    // Picks out the vec4 literal: a register name such as v3 has a digit in second place.
    if (reg[0] == 'v' && reg[1] == 'e') reg = "(" + reg + ")";
    reg += '.';
    for (uint8_t c : s.swizzle) reg += kComp[c];
  }
  // The minus applies to the swizzled value, and the brackets keep it apart from an operator
  // before it or a selector after it.
  return s.negate ? "(-" + reg + ")" : reg;
}

std::string DestGlsl(const VsDest& d) {
  char buf[16];
  switch (d.type) {
    case VsRegType::Temp: std::snprintf(buf, sizeof buf, "r%d", d.index); return buf;
    case VsRegType::Pos: return "oPos";
    case VsRegType::Fog: return "oFog";
    case VsRegType::Colour: std::snprintf(buf, sizeof buf, "oD%d", d.index); return buf;
    // Only texture outputs are left, since ParseDest refuses inputs and constants.
    default: std::snprintf(buf, sizeof buf, "oT%d", d.index); return buf;
  }
}

}  // namespace

bool VsAssemble(const std::string& text, VsProgram* out, std::string* err) {
  // Assembled into a local program that is moved out on success only, so *out keeps its old
  // content on failure.
  VsProgram prog;
  Assembler as(err);
  int line = 1;
  size_t from = 0;
  // The last line needs no newline, and an empty text still goes through once as an empty line. A
  // carriage return before the newline is removed by the trimming in Line.
  for (;;) {
    size_t nl = text.find('\n', from);
    std::string l = text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
    // Tested on the raw line, so it is refused even inside a remark.
    if (l.find('\0') != std::string::npos) return as.Fail(line, "null character in shader text");
    if (!as.Line(line, l, &prog)) return false;
    if (nl == std::string::npos) break;
    from = nl + 1;
    ++line;
  }
  if (!as.sawVersion_) return as.Fail(line, "shader text must begin with vs.1.1");
  if (prog.code.empty()) return as.Fail(line, "shader has no instructions");
  *out = std::move(prog);
  return true;
}

std::string VsToGlsl(const VsProgram& program, uint16_t declaredInputs) {
  std::string body;
  // Bit i is set when r<i> occurs as a destination or a source; only those get a declaration.
  uint16_t temps = 0;
  for (const VsInstruction& ins : program.code) {
    if (ins.dst.type == VsRegType::Temp) temps = static_cast<uint16_t>(temps | (1u << ins.dst.index));
    for (int i = 0; i < ins.srcCount; ++i)
      if (ins.src[i].type == VsRegType::Temp) temps = static_cast<uint16_t>(temps | (1u << ins.src[i].index));
  }
  char buf[160];
  for (int i = 0; i < kVsTempCount; ++i) {
    if (!(temps & (1u << i))) continue;
    // The zeros matter because the statements below copy whole vectors: "mov oT0.x, r0" reads all
    // of r0 in GLSL, even if the program wrote just its x.
    std::snprintf(buf, sizeof buf, "vec4 r%d = vec4(0.0);\n", i);
    body += buf;
  }
  // Each result goes to t_ in full and is then copied through the write mask: "mov r0.xz, v0"
  // becomes "t_ = v0;" and "r0.xz = t_.xz;". Scalar results are widened to vec4 to fit this
  // scheme.
  body += "vec4 t_;\n";
  for (const VsInstruction& ins : program.code) {
    std::string a = ins.srcCount > 0 ? SourceGlsl(ins.src[0], declaredInputs) : "";
    std::string b = ins.srcCount > 1 ? SourceGlsl(ins.src[1], declaredInputs) : "";
    std::string c = ins.srcCount > 2 ? SourceGlsl(ins.src[2], declaredInputs) : "";
    std::string e;
    switch (ins.op) {
      case VsOp::Mov: e = a; break;
      case VsOp::Add: e = a + " + " + b; break;
      case VsOp::Sub: e = a + " - " + b; break;
      case VsOp::Mul: e = a + " * " + b; break;
      case VsOp::Mad: e = a + " * " + b + " + " + c; break;
      case VsOp::Dp3: e = "vec4(dot((" + a + ").xyz, (" + b + ").xyz))"; break;
      case VsOp::Dp4: e = "vec4(dot(" + a + ", " + b + "))"; break;
      case VsOp::Min: e = "min(" + a + ", " + b + ")"; break;
      case VsOp::Max: e = "max(" + a + ", " + b + ")"; break;
      // The first place holds the wanted component, as Line arranged: "rsq r0.x, r1.y" gives
      // vsRsq((r1.yyyy).x).
      case VsOp::Rsq: e = "vec4(vsRsq((" + a + ").x))"; break;
      case VsOp::M4x4: {
        int m = ins.src[1].index;
        std::snprintf(buf, sizeof buf, "vec4(dot(%s, c[%d]), dot(%s, c[%d]), dot(%s, c[%d]), dot(%s, c[%d]))",
                      a.c_str(), m, a.c_str(), m + 1, a.c_str(), m + 2, a.c_str(), m + 3);
        e = buf;
        break;
      }
    }
    body += "t_ = " + e + ";\n";
    std::string d = DestGlsl(ins.dst);
    // oFog is a plain float in the GLSL, so it takes t_.x and no mask is written.
    if (ins.dst.type == VsRegType::Fog) {
      body += "oFog = t_.x;\n";
    } else if (ins.dst.mask == 0xF) {
      body += d + " = t_;\n";
    } else {
      std::string m;
      for (int i = 0; i < 4; ++i)
        if (ins.dst.mask & (1 << i)) m += kComp[i];
      body += d + "." + m + " = t_." + m + ";\n";
    }
  }
  // Colours and fog are limited to 0..1 after the last instruction. The three are clamped whether
  // or not the program wrote them, so the surrounding shader must declare them and give them
  // starting values.
  body += "oD0 = clamp(oD0, 0.0, 1.0);\noD1 = clamp(oD1, 0.0, 1.0);\noFog = clamp(oFog, 0.0, 1.0);\n";
  return body;
}

const char* VsGlslHelpers() {
  // The reciprocal square root of the absolute value; 0 gives the largest
  // float rather than infinity, so that a product with 0 stays 0.
  return "float vsRsq(float a) {\n  a = abs(a);\n  return a == 0.0 ? 3.402823466e38 : inversesqrt(a);\n}\n";
}

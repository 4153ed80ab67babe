/*
 * Reads a method's signature and body and runs the body on a small stack machine. read takes the
 * signature, and read_body later fills in the code, exceptions and traits of the same object. A
 * call enters through operator(), which prepares the registers, the scope stack and an empty value
 * stack and hands them to execute. That walks the code until returnvoid, an opcode it does not
 * know or the end of the code, resolving operands through the pools of m_abc.
 */
#include "src/libs/reel/src/reel_avm2.h"

#include "src/libs/reel/src/as_call.h"
#include "src/libs/reel/src/as_environment.h"
#include "src/libs/reel/src/base/log.h"
#include "src/libs/reel/src/stream.h"

namespace reel {

namespace {

// A value read from a stack or register that holds nothing there: scripts see undefined.
const as_value s_undefined;

// Distance 0 is the top: with 3 values, distance 1 is entry 1 and distance 3 is past the bottom.
// The result refers into the stack, so callers copy it before they pop or push.
const as_value& peek(const array<as_value>& stack, int distance)
{
    const int i = stack.size() - 1 - distance;
    return i >= 0 ? stack[i] : s_undefined;
}

void pop(array<as_value>& stack, int count)
{
    // Popping more than there is empties the stack, so an unbalanced body cannot make the size
    // negative.
    const int n = stack.size() - count;
    stack.resize(n < 0 ? 0 : n);
}

// Scope search, top entry first: the entry that has the name, or null.
const as_value* find_in_scope(const array<as_value>& scope, const char* name, as_value* found)
{
    // Answers two things: the scope entry that has the name, as the return value, and the
    // property's value in found. findproperty needs the first, getlex the second. The pointer
    // leads into scope and holds only until that array changes.
    const zu_string key(name);
    for (int i = scope.size() - 1; i >= 0; --i)
        if (scope[i].get_member(key, found))
            return &scope[i];
    return nullptr;
}

} // namespace

as_3_function::as_3_function(abc_def* abc, int method, player* owner)
    : as_function(owner),
      m_abc(abc),
      m_return_type(0),
      m_name(0),
      m_flags(0),
      m_method(method),
      m_max_stack(0),
      m_local_count(0),
      m_init_scope_depth(0),
      m_max_scope_depth(0)
{
    set_this_ptr(this);
}

as_3_function::~as_3_function() {}

void as_3_function::read(stream* in)
{
    // The parameter count comes before the return type but the types come after it, so it is held
    // here. It is needed again for the names at the end.
    const int params = read_abc_count(in);
    m_return_type = static_cast<std::int32_t>(in->read_vu32());
    m_param_type.resize(0);
    for (int i = 0; i < params && !in->has_overrun(); ++i)
        m_param_type.push_back(static_cast<std::int32_t>(in->read_vu32()));
    m_name = static_cast<std::int32_t>(in->read_vu32());
    m_flags = in->read_u8();
    m_options.resize(0);
    // Default values are present only with this flag. Each is a pool index followed by a byte that
    // tells which pool is meant.
    if (m_flags & 0x08)
    {
        const int n = read_abc_count(in);
        for (int i = 0; i < n && !in->has_overrun(); ++i)
        {
            option_detail o;
            o.m_value = static_cast<std::int32_t>(in->read_vu32());
            o.m_kind = in->read_u8();
            m_options.push_back(o);
        }
    }
    // Parameter names: consumed so the next record starts in its place, not kept.
    if (m_flags & 0x80)
        for (int i = 0; i < params && !in->has_overrun(); ++i)
            in->read_vu32();
}

void as_3_function::read_body(stream* in)
{
    // Of these four limits only m_local_count matters for a run, where it sizes the registers; the
    // value and scope stacks grow as needed.
    m_max_stack = static_cast<std::int32_t>(in->read_vu32());
    m_local_count = static_cast<std::int32_t>(in->read_vu32());
    m_init_scope_depth = static_cast<std::int32_t>(in->read_vu32());
    m_max_scope_depth = static_cast<std::int32_t>(in->read_vu32());
    const int length = read_abc_count(in);
    // The length is already bounded by the bytes left, so a damaged one cannot ask for more memory
    // than the tag has data.
    m_code.resize(length);
    if (length > 0)
        in->read_bytes(m_code.data(), length);
    m_exception.resize(0);
    const int exceptions = read_abc_count(in);
    for (int i = 0; i < exceptions && !in->has_overrun(); ++i)
    {
        smart_ptr<except_info> e = new (swf::MEMHINT_DEFAULT) except_info();
        if (!e)
            break;
        e->read(in, m_abc.get_ptr());
        m_exception.push_back(e);
    }
    read_traits(in, m_abc.get_ptr(), m_trait);
}

void as_3_function::operator()(const fn_call& fn)
{
    // The object the method works on: the one that the caller's this stands for, if it names one,
    // else this itself, and without any this the target of the calling environment. It may still
    // be null.
    as_object* self = fn.m_this_ptr;
    if (self)
    {
        if (as_object* target = self->get_this_ptr())
            self = target;
    }
    else if (fn.m_env)
        self = fn.m_env->get_target_object();

    // A register file sized by the body, bounded by the code it can address at all.
    array<as_value> lregister;
    const int locals = m_local_count < 0 ? 0 : (m_local_count > 0xFFFF ? 0xFFFF : m_local_count);
    // One more than the body asks for, so register 0 exists even with no locals. A count of -1
    // gives 1 register, 70000 gives 65536.
    lregister.resize(locals + 1);
    lregister[0].set_as_object(self);

    array<as_value> scope;
    if (as_object* global = get_global())
    {
        // The global object goes in first and flash.Events above it. As the search starts at the
        // top, a name found in both is taken from Events. If any step of the lookup fails, only
        // the global object is in scope.
        scope.push_back(as_value(global));
        as_value flash;
        as_value events;
        if (global->get_member(zu_stringi("flash"), &flash) && flash.to_object() &&
            flash.to_object()->get_member(zu_stringi("Events"), &events) && events.to_object())
            scope.push_back(events);
    }
    array<as_value> stack;
    execute(lregister, stack, scope, fn.m_result);
}

void as_3_function::execute(array<as_value>& lregister, array<as_value>& stack, array<as_value>& scope,
                            as_value* result)
{
    const std::uint8_t* code = static_cast<const std::uint8_t*>(m_code.data());
    const int length = m_code.size();
    const std::uint8_t* end = code + length;
    const abc_def* abc = m_abc.get_ptr();
    // Reads one operand and moves pc past it. At the end of the code no bytes are taken and pc
    // stays, so the main loop ends after the current opcode.
    auto u30 = [&](int& pc) {
        int v = 0;
        pc += read_vu30(v, code + pc, end);
        return v;
    };
    auto name_of = [&](int index) { return abc ? abc->get_multiname_name(index) : ""; };

    int pc = 0;
    while (pc < length)
    {
        // pc now stands on the first operand. Each case has to consume exactly its own operands,
        // or the rest would run as opcodes: in 24 05 47 the pushbyte takes the 05, and 47 is then
        // returnvoid.
        const std::uint8_t opcode = code[pc++];
        switch (opcode)
        {
        case 0x24: // pushbyte
        {
            // The byte is signed: 0xFF pushes -1, not 255.
            const int v = pc < length ? static_cast<std::int8_t>(code[pc]) : 0;
            if (pc < length)
                ++pc;
            stack.push_back(as_value(v));
            break;
        }
        case 0x2C: // pushstring
        {
            const int i = u30(pc);
            as_value v;
            v.set_string(abc ? abc->get_string(i) : "");
            stack.push_back(v);
            break;
        }
        case 0x2D: // pushint
        {
            const int i = u30(pc);
            // A bad index still pushes a value, undefined, so the stack keeps the depth the
            // following opcodes count on.
            const bool ok = abc && i >= 0 && i < abc->m_integer.size();
            stack.push_back(ok ? as_value(abc->m_integer[i]) : as_value());
            break;
        }
        case 0x2F: // pushdouble
        {
            const int i = u30(pc);
            const bool ok = abc && i >= 0 && i < abc->m_double.size();
            stack.push_back(ok ? as_value(abc->m_double[i]) : as_value());
            break;
        }
        case 0x30: // pushscope
            scope.push_back(peek(stack, 0));
            pop(stack, 1);
            break;
        case 0x47: // returnvoid
            // The caller may want no result. Running off the end of the code, unlike this opcode,
            // leaves the result untouched.
            if (result)
                result->set_undefined();
            return;
        case 0x49: // constructsuper
        {
            // n + 1 values, or all there are: a count from the code may be as large as an int.
            const int n = u30(pc);
            // The extra one is the object below the arguments. With 3 values on the stack, n = 1
            // drops 2, while n = 3 or a negative n drops all 3.
            pop(stack, n < 0 || n >= stack.size() ? stack.size() : n + 1);
            break;
        }
        case 0x4F: // callpropvoid
        {
            // The name comes before the argument count in the code, so these two reads must keep
            // their order.
            const char* name = name_of(u30(pc));
            int n = u30(pc);
            if (n < 0 || n > stack.size())
                n = stack.size();
            as_environment env(get_player());
            // Copies from the top down, which reverses the arguments: for obj, a, b on the stack,
            // b is pushed first and a ends on top. The top index handed to call_method is thus
            // that of the first argument.
            for (int i = 0; i < n; ++i)
                env.push(peek(stack, i));
            pop(stack, n);
            // A copy, since the pop removes the entry. The stack is cleared before the lookup, so
            // a receiver without an object or without that method skips the call and leaves the
            // stack balanced.
            const as_value receiver = peek(stack, 0);
            pop(stack, 1);
            as_object* obj = receiver.to_object();
            as_value method;
            if (obj && obj->get_member(zu_stringi(name), &method))
                call_method(method, &env, receiver, n, env.get_top_index(), "???");
            break;
        }
        case 0x5D: // findpropstrict
        case 0x5E: // findproperty
        {
            as_value found;
            // Both opcodes push the object that has the name, not the property. A miss pushes a
            // value too, so the opcode that uses it later finds its place on the stack filled.
            const as_value* hit = find_in_scope(scope, name_of(u30(pc)), &found);
            as_value v;
            v.set_as_object(hit ? hit->to_object() : nullptr);
            stack.push_back(v);
            break;
        }
        case 0x60: // getlex
        {
            as_value found;
            const as_value* hit = find_in_scope(scope, name_of(u30(pc)), &found);
            // Pushes the property's value itself, which saves a separate getproperty after the
            // search.
            stack.push_back(hit ? found : as_value());
            break;
        }
        case 0x66: // getproperty
        {
            const char* name = name_of(u30(pc));
            as_value v;
            // The object is read while its stack entry still exists, and only then is the entry
            // replaced by the value. Without an object or such a property, v stays undefined.
            if (as_object* obj = peek(stack, 0).to_object())
                obj->get_member(zu_stringi(name), &v);
            pop(stack, 1);
            stack.push_back(v);
            break;
        }
        case 0x68: // initproperty
        {
            const char* name = name_of(u30(pc));
            // The value lies on top with its object below it, at distance 1. Both are dropped even
            // when there is no object to write to.
            const as_value v = peek(stack, 0);
            if (as_object* obj = peek(stack, 1).to_object())
                obj->set_member(zu_stringi(name), v);
            pop(stack, 2);
            break;
        }
        case 0xD0: // getlocal_0 .. getlocal_3
        case 0xD1:
        case 0xD2:
        case 0xD3:
        {
            // The low two bits are the register number: 0xD2 & 3 is 2. Register 0 holds this. The
            // range check matters because a body with no locals has only that one.
            const int r = opcode & 3;
            stack.push_back(r < lregister.size() ? lregister[r] : as_value());
            break;
        }
        default:
            // How many operand bytes an unknown opcode has cannot be told, so skipping it is no
            // option and the run ends here, with the result as the caller left it.
            log_msg("TODO opcode 0x%02X\n", opcode);
            return;
        }
    }
}

} // namespace reel

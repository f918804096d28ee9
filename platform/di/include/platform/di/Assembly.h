#pragma once

namespace platform::di {

class Container;
class Resolver;

// A group of registrations.
class Assembly {
public:
    virtual ~Assembly() = default;
    virtual void assemble(Container &container) = 0;
    // Called after every assembly of the assembler has assembled.
    virtual void loaded(Resolver &resolver) { (void)resolver; }
};

} // namespace platform::di

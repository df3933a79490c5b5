// placeholder so the library has a source until its first unit lands
namespace { [[maybe_unused]] int placeholder_platform; }

// The shared platform library is the union of the area libraries; this unit only gives it a home.
namespace platform {
extern const char kPlatformName[] = "tavelo-platform";
}

// A library in the place of kalden's part that is not of kalden's own
// build: it exports the part's entry, and its version only when
// FAKE_PART_VERSION is given. Should it ever run, it says so.
#include <QStringList>
#include <cstdio>

#ifdef FAKE_PART_VERSION
extern "C" Q_DECL_EXPORT const char* kalden_part_version() { return FAKE_PART_VERSION; }
#endif

extern "C" Q_DECL_EXPORT int kalden_part_main(int, char**, const QStringList&) {
  std::fputs("the fake part ran\n", stderr);
  return 0;
}

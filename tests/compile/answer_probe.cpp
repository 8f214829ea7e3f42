// The compile probe of heard answers: built with KV_PROBE_DROP 0 it hears every answer and builds
// cleanly; with 1 it drops the answer of a platform store, with 2 that of a configuration store, and the
// compiler must say so (an error in a build that treats warnings as errors).
#include "config/ini.h"
#include "kvplat/file.h"

int KvProbeAnswers() {
#if KV_PROBE_DROP == 1
  DeleteFileW(u"C:\\probe\\gone.txt");
  return 1;
#elif KV_PROBE_DROP == 2
  CfgIniWriteString(u"Probe", u"Key", u"1", u"C:\\probe\\probe.ini");
  return 1;
#else
  const BOOL deleted = DeleteFileW(u"C:\\probe\\gone.txt");
  return deleted && CfgIniWriteString(u"Probe", u"Key", u"1", u"C:\\probe\\probe.ini") ? 1 : 0;
#endif
}

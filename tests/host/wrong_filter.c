/* A library that exports the filter's entry points but answers VwGetInfo
 * with a 48-byte save record and no file ids: a filter movmeta must refuse
 * with a clear message instead of driving it. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(_WIN32)
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int32_t VwGetInfo(void *answer, uint16_t id) {
    uint16_t v = 48;
    if (id != 1) return 0;
    memcpy(answer, &v, sizeof v);
    return 1;
}
EXPORT void *VwAllocProc(void) { return NULL; }
EXPORT void VwFreeProc(void *p) { (void)p; }
EXPORT void VwSetUser(void *a, void *b, void *p) {
    (void)a;
    (void)b;
    (void)p;
}
EXPORT void VwSetSoRtn(int16_t id, void *r, void *p) {
    (void)id;
    (void)r;
    (void)p;
}
EXPORT void VwLocalUp(void *f, void **r, void *p) {
    (void)f;
    (void)p;
    *r = NULL;
}
EXPORT int32_t VwLocalDown(void *r, void **f) {
    (void)r;
    (void)f;
    return 0;
}
EXPORT void VwGetData(void *s, void *p) {
    (void)s;
    (void)p;
}
EXPORT void VwSetData(const void *s, void *p) {
    (void)s;
    (void)p;
}
EXPORT uint16_t VwStreamOpen(void *r, uint16_t id, void *u, void *o, void *p) {
    (void)r;
    (void)id;
    (void)u;
    (void)o;
    (void)p;
    return 9;
}
EXPORT uint16_t VwStreamSection(void *u, void *p) {
    (void)u;
    (void)p;
    return 0;
}
EXPORT uint16_t VwStreamRead(void *u, void *p) {
    (void)u;
    (void)p;
    return 0;
}
EXPORT uint16_t VwStreamClose(void *u, void *p) {
    (void)u;
    (void)p;
    return 0;
}

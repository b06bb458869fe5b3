// A module with only two of the three entry points: the loader must refuse it.
extern "C" __attribute__((visibility("default"))) int AC3DPluginInit() {
    return 0;
}
extern "C" __attribute__((visibility("default"))) char *AC3DPluginAbout() {
    return nullptr;
}

// The binding layer's Ref<T>::operator* gives the pointer, not a reference.
#include <godot_cpp/classes/config_file.hpp>
#include <godot_cpp/classes/ref.hpp>

godot::ConfigFile* file_of(const godot::Ref<godot::ConfigFile>& file) {
#ifdef REFUSED
    godot::ConfigFile& object = *file;
    return &object;
#else
    return file.ptr();
#endif
}

#pragma once
// The tag-loader registry's contents: one loader for every SWF tag code the player handles,
// registered once per process, and the small loaders of names, labels, scenes, symbol classes,
// exports, imports and the tags that are only consumed.

namespace korin {
namespace video {
class ITexture;
} // namespace video
} // namespace korin

namespace reel {

class stream;
class zu_string;
class bitmap_character_def;
class movie_definition_sub;
class movie_definition;

// Fills the registry unless it is filled already.
void ensure_loaders_registered();

// Diagnostic switches; no loader consults them.
bool get_verbose_parse();
bool get_verbose_debug();
bool get_verbose_action();
bool get_verbose_dlist();
void set_verbose_parse(bool on);
void set_verbose_action(bool on);
void set_verbose_dlist(bool on);

// Plays a movie through once, displaying every frame, so that definitions cache what they
// compute; the render and sound handlers are off for the pass. A definition that makes no
// instance is said and left alone.
void precompute_cached_data(movie_definition* def);

void end_loader(stream* in, int tag_type, movie_definition_sub* m);
void null_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_shape_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_shape_morph_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_font_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_text_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_edit_text_loader(stream* in, int tag_type, movie_definition_sub* m);
void button_character_loader(stream* in, int tag_type, movie_definition_sub* m);
void sprite_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_abc_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_font_info_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_font_alignzones(stream* in, int tag_type, movie_definition_sub* m);
void define_font_name(stream* in, int tag_type, movie_definition_sub* m);
void define_csm_textsetting_loader(stream* in, int tag_type, movie_definition_sub* m);
void button_sound_loader(stream* in, int tag_type, movie_definition_sub* m);
void frame_label_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_scene_loader(stream* in, int tag_type, movie_definition_sub* m);
void symbol_class_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_debug_id_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_file_attribute_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_enable_debugger_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_metadata_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_tabindex_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_video_loader(stream* in, int tag_type, movie_definition_sub* m);
void video_loader(stream* in, int tag_type, movie_definition_sub* m);
void export_loader(stream* in, int tag_type, movie_definition_sub* m);
void import_loader(stream* in, int tag_type, movie_definition_sub* m);
void do_action_loader(stream* in, int tag_type, movie_definition_sub* m);
void do_init_action_loader(stream* in, int tag_type, movie_definition_sub* m);
// The bitmap tags. Lossless bitmaps are decoded into images for the render front end; the JPEG
// tags define empty bitmaps (the player has no JPEG decoder) and JPEGTables reads nothing; the
// native image tag (200) hands its image file to the render handler unchanged.
void define_bits_jpeg_loader(stream* in, int tag_type, movie_definition_sub* m);
void jpeg_tables_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_bits_jpeg2_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_bits_jpeg3_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_bits_lossless_2_loader(stream* in, int tag_type, movie_definition_sub* m);
void define_native_image_loader(stream* in, int tag_type, movie_definition_sub* m);

// Inflates a zlib stream read one byte at a time from the current tag into size bytes of buffer,
// so that nothing after the stream is consumed. Bytes that are not produced stay as they were.
void inflate_wrapper(stream* in, void* buffer, int size);

// The host's textures by export name: it may give an exported bitmap a texture of its own.
typedef korin::video::ITexture* (*texture_loader_callback)(const char* name, int width, int height);
void register_texture_loader_callback(texture_loader_callback callback);
// The registered loader, or null.
texture_loader_callback get_texture_loader_callback();
void substitute_bitmap_character(const zu_string& name, bitmap_character_def* bitmap, movie_definition_sub* m);

} // namespace reel

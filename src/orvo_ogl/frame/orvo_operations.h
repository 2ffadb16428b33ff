// The engine interface as one list: every operation in slot order, with its
// result type, name, parameter list and argument list.
//
// The list drives the declaration of ORVO (orvo.h), so an operation's slot,
// name and arguments are written only here; a host can expand it as well,
// for instance to pass every operation on to another ORVO object.
// The host and the plug-in are built apart and agree on nothing but this
// order and these argument lists: never reorder, insert or remove an entry.
//
// Each entry is one of four kinds, so that the places that expand the list
// can treat the special ones apart:
//   OP(number, result, name, params, args)    an ordinary operation
//   LOG(number, result, name)                 the printf-style log,
//                                             (const char* format, ...)
//   SET(number, result, name, params, args)   reached through State_Set
//   GET(number, result, name, params, args)   reached through State_Get
// For SET and GET the first parameter is always the identifier `id`.
//
// Parameter kinds: W is a word the plug-in never reads (32 bits on the
// Windows build, pointer-sized natively), F a float32, B a one-byte bool.
#pragma once

// Expands to one macro call per operation, in slot order, using the four macros the caller passes
// in. With ORVO_DECLARE_OP, entry 83 becomes "virtual bool Frame_Begin(CanvasId canvas) = 0;".
// Parameter and argument lists keep their own parentheses so that their commas do not split them
// into further macro arguments. The types named here need to be declared only where the list is
// expanded, which is why orvo.h can include it before defining them. In ORVO, position alone sets
// the slot; the number is not used there, so number, position and ORVO_OPERATION_COUNT must be
// kept in step by hand.
#define ORVO_OPERATIONS(OP, LOG, SET, GET)                                              \
  OP(0, void, Core_Release, (), ())                                                     \
  OP(1, bool, Core_Setup, (), ())                                                       \
  OP(2, OrvoWord, Op_02, (), ())                                                        \
  OP(3, OrvoWord, Op_03, (), ())                                                        \
  OP(4, OrvoWord, Op_04, (), ())                                                        \
  LOG(5, OrvoWord, Core_Log)                                                            \
  OP(6, OrvoWord, Op_06, (OrvoWord a), (a))                                             \
  OP(7, OrvoWord, Op_07, (OrvoWord a), (a))                                             \
  SET(8, OrvoWord, Op_08, (StateOp08 id, bool a), (id, a))                              \
  SET(9, OrvoWord, Op_09, (StateOp09 id, OrvoWord a), (id, a))                          \
  SET(10, OrvoWord, Op_10, (StateOp10 id, OrvoWord a), (id, a))                         \
  SET(11, OrvoWord, Op_11, (StateOp11 id, OrvoWord a), (id, a))                         \
  SET(12, OrvoWord, Op_12, (StateOp12 id, OrvoWord a), (id, a))                         \
  GET(13, OrvoWord, Op_13, (StateOp13 id), (id))                                        \
  GET(14, OrvoWord, Op_14, (StateOp14 id), (id))                                        \
  GET(15, OrvoWord, State_GetHandle, (StateOp15 id), (id))                              \
  GET(16, int32_t, State_GetValue, (StateOp16 id), (id))                                \
  GET(17, OrvoWord, Op_17, (StateOp17 id), (id))                                        \
  OP(18, void*, Asset_Load, (const char* name, uint32_t* size), (name, size))           \
  OP(19, OrvoWord, Asset_Free, (void* data), (data))                                    \
  OP(20, OrvoWord, Op_20, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(21, OrvoWord, Op_21, (OrvoWord a), (a))                                            \
  OP(22, OrvoWord, Op_22, (), ())                                                       \
  OP(23, OrvoWord, Op_23, (OrvoWord a), (a))                                            \
  OP(24, OrvoWord, Op_24, (OrvoWord a), (a))                                            \
  OP(25, OrvoWord, Op_25, (OrvoWord a), (a))                                            \
  OP(26, OrvoWord, Op_26, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(27, OrvoWord, Op_27, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(28, OrvoWord, Op_28, (OrvoWord a, OrvoWord b, float c), (a, b, c))                 \
  OP(29, OrvoWord, Op_29, (OrvoWord a, OrvoWord b, float c), (a, b, c))                 \
  OP(30, OrvoWord, Op_30, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(31, OrvoWord, Op_31, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(32, OrvoWord, Op_32, (OrvoWord a), (a))                                            \
  OP(33, OrvoWord, Op_33, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(34, OrvoWord, Op_34, (float a, float b), (a, b))                                   \
  OP(35, OrvoWord, Op_35, (), ())                                                       \
  OP(36, OrvoWord, Op_36, (), ())                                                       \
  OP(37, OrvoWord, Op_37, (), ())                                                       \
  OP(38, OrvoWord, Op_38, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(39, OrvoWord, Op_39, (OrvoWord a), (a))                                            \
  OP(40, OrvoWord, Op_40, (OrvoWord a), (a))                                            \
  OP(41, OrvoWord, Op_41, (OrvoWord a, OrvoWord b, OrvoWord c, float d, bool e),        \
     (a, b, c, d, e))                                                                   \
  OP(42, OrvoWord, Op_42, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(43, OrvoWord, Op_43, (OrvoWord a), (a))                                            \
  OP(44, OrvoWord, Op_44, (OrvoWord a, bool b, OrvoWord c, OrvoWord d, OrvoWord e),     \
     (a, b, c, d, e))                                                                   \
  OP(45, OrvoWord, Op_45, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(46, OrvoWord, Op_46, (OrvoWord a), (a))                                            \
  OP(47, OrvoWord, Op_47, (OrvoWord a), (a))                                            \
  OP(48, OrvoWord, Op_48, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(49, OrvoWord, Op_49, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(50, OrvoWord, Op_50, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(51, OrvoWord, Op_51, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(52, OrvoWord, Op_52, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(53, OrvoWord, Op_53, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(54, OrvoWord, Op_54, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(55, OrvoWord, Op_55, (OrvoWord a), (a))                                            \
  OP(56, OrvoWord, Op_56, (OrvoWord a, bool b, OrvoWord c), (a, b, c))                  \
  OP(57, OrvoWord, Op_57, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(58, OrvoWord, Op_58, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(59, OrvoWord, Op_59, (OrvoWord a, float b), (a, b))                                \
  OP(60, OrvoWord, Op_60, (OrvoWord a), (a))                                            \
  OP(61, OrvoWord, Op_61, (OrvoWord a), (a))                                            \
  OP(62, OrvoWord, Op_62, (OrvoWord a), (a))                                            \
  OP(63, OrvoWord, Op_63, (), ())                                                       \
  OP(64, OrvoWord, Op_64, (), ())                                                       \
  OP(65, OrvoWord, Op_65, (), ())                                                       \
  OP(66, OrvoWord, Op_66, (OrvoWord a), (a))                                            \
  OP(67, OrvoWord, Op_67, (OrvoWord a), (a))                                            \
  OP(68, OrvoWord, Op_68, (OrvoWord a), (a))                                            \
  OP(69, OrvoWord, Op_69, (OrvoWord a, float b), (a, b))                                \
  OP(70, OrvoWord, Op_70, (OrvoWord a, float b, OrvoWord c, OrvoWord d, float e),       \
     (a, b, c, d, e))                                                                   \
  OP(71, OrvoWord, Op_71, (OrvoWord a), (a))                                            \
  OP(72, OrvoWord, Op_72, (OrvoWord a, OrvoWord b), (a, b))                             \
  OP(73, OrvoWord, Op_73, (float a, float b), (a, b))                                   \
  OP(74, OrvoWord, Op_74, (), ())                                                       \
  OP(75, OrvoWord, Op_75, (), ())                                                       \
  OP(76, OrvoWord, Op_76, (OrvoWord a), (a))                                            \
  OP(77, OrvoWord, Op_77, (OrvoWord a), (a))                                            \
  OP(78, OrvoWord, Op_78, (OrvoWord a), (a))                                            \
  OP(79, OrvoWord, Op_79, (OrvoWord a), (a))                                            \
  OP(80, OrvoWord, Op_80, (), ())                                                       \
  OP(81, OrvoWord, Op_81, (), ())                                                       \
  OP(82, OrvoWord, Op_82, (OrvoWord a), (a))                                            \
  OP(83, bool, Frame_Begin, (CanvasId canvas), (canvas))                                \
  OP(84, void, Frame_End, (), ())                                                       \
  OP(85, void, Frame_Clear, (uint32_t colour), (colour))                                \
  OP(86, void, Draw_Line,                                                               \
     (float x1, float y1, float x2, float y2, uint32_t colour, float z),                \
     (x1, y1, x2, y2, colour, z))                                                       \
  OP(87, void, Draw_Triangle, (const Triangle* triangle), (triangle))                   \
  OP(88, void, Draw_Quad, (const Quad* quad), (quad))                                   \
  OP(89, Vertex*, Batch_Open,                                                           \
     (int32_t primType, SurfaceId surface, int32_t blend, int32_t* capacity),           \
     (primType, surface, blend, capacity))                                              \
  OP(90, void, Batch_Close, (int32_t count), (count))                                   \
  OP(91, void, View_SetClip, (int32_t x, int32_t y, int32_t width, int32_t height),     \
     (x, y, width, height))                                                             \
  OP(92, void, View_SetTransform,                                                       \
     (float x, float y, float unusedA, float unusedB, float angle, float scaleX,        \
      float scaleY),                                                                    \
     (x, y, unusedA, unusedB, angle, scaleX, scaleY))                                   \
  OP(93, OrvoWord, Op_93, (OrvoWord a, OrvoWord b, OrvoWord c), (a, b, c))              \
  OP(94, void, Op_94, (OrvoWord a), (a))                                                \
  OP(95, void, Op_95, (OrvoWord a), (a))                                                \
  OP(96, CanvasId, Canvas_Create, (int32_t width, int32_t height, bool flag),           \
     (width, height, flag))                                                             \
  OP(97, void, Canvas_Free, (CanvasId canvas), (canvas))                                \
  OP(98, SurfaceId, Canvas_GetSurface, (CanvasId canvas), (canvas))                     \
  OP(99, SurfaceId, Surface_Create, (int32_t width, int32_t height), (width, height))   \
  OP(100, SurfaceId, Surface_Load, (const void* source, uint32_t size, bool flag),      \
     (source, size, flag))                                                              \
  OP(101, void, Surface_Free, (SurfaceId surface), (surface))                           \
  OP(102, int32_t, Surface_GetWidth, (SurfaceId surface, bool imageSize),               \
     (surface, imageSize))                                                              \
  OP(103, int32_t, Surface_GetHeight, (SurfaceId surface, bool imageSize),              \
     (surface, imageSize))                                                              \
  OP(104, void*, Surface_Map,                                                           \
     (SurfaceId surface, bool flag, int32_t x, int32_t y, int32_t width,                \
      int32_t height),                                                                  \
     (surface, flag, x, y, width, height))                                              \
  OP(105, void, Surface_Unmap, (SurfaceId surface), (surface))                          \
  OP(106, OrvoWord, Op_106, (OrvoWord a, OrvoWord b), (a, b))                           \
  OP(107, OrvoWord, Op_107, (OrvoWord a), (a))

// Number of operations of the engine interface (operation 108 belongs to
// the renderer alone).
#define ORVO_OPERATION_COUNT 108

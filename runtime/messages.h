// The fixed texts of the runtime error path (and of the failures the devices print), in one
// list so that code and tests name them by id. Each subsystem that raises a fixed runtime
// error adds its text here.
#pragma once

#define KX_MESSAGES(X)                                                                          \
  X(ReportHead, "Tandem Runtime Error : ")          /* first words of every error report */     \
  X(OutOfMemory, "Out of memory")                   /* the C heap refused a block */            \
  X(ArrayTooLarge, "Array too large")               /* an array's bytes would not fit an int */ \
  X(StringTooLong, "String too long")               /* a string's units would not fit an int */ \
  X(UncaughtException, "Uncaught Tandem Exception") /* a throw reached the host */              \
  X(IllegalInstruction, "Illegal instruction")      /* SIGILL */                                \
  X(FloatingPointException, "Floating point exception") /* SIGFPE */                            \
  X(MemoryAccessViolation, "Memory access violation")   /* SIGSEGV */                           \
  X(UnknownSignal, "Unknown signal")                    /* any other trapped signal */          \
  X(AppAlreadyCreated, "App has already been created")  /* a second app object */               \
  /* images */                                                                                  \
  X(ImageAlreadyInitialized, "Image already initialized")                                       \
  X(ImageFrameOutsideSurface, "Image frame outside surface")                                    \
  /* networking */                                                                              \
  X(InvalidStringEncoding, "Invalid string encoding:") /* + the name given */                   \
  X(AllocateDataBufferFailed, "Allocate DataBuffer failed")                                     \
  X(IllegalSocketProtocol, "Illegal socket protocol")                                           \
  X(SocketOpenFailed, "Socket open failed")                                                     \
  X(AsyncEventSourceActive, "Async event source is already active")                             \
  X(AsyncQueueOverflow, "AsyncQueue queue overflow!")                                           \
  /* audio: printed, not raised; the game then runs silent */                                   \
  X(OpenAlDeviceFailed, "OpenAl error: alcOpenDevice failed")                                   \
  X(OpenAlContextFailed, "OpenAl error: alcCreateContext failed")                               \
  X(OpenAlMakeContextCurrentFailed, "OpenAl error: alcMakeContextCurrent failed")

enum class kxMessage {
#define KX_MESSAGE_ID(id, text) id,
  KX_MESSAGES(KX_MESSAGE_ID)
#undef KX_MESSAGE_ID
};

inline const char* kxMessageText(kxMessage id) {
  static const char* const kTexts[] = {
#define KX_MESSAGE_TEXT(id, text) text,
      KX_MESSAGES(KX_MESSAGE_TEXT)
#undef KX_MESSAGE_TEXT
  };
  return kTexts[static_cast<int>(id)];
}

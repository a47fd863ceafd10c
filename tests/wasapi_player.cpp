// A Windows player of the tests' own, the way the WASAPI documentation plays a stream:
// the 48 kHz 16-bit stereo samples of a raw file written into a shared-mode stream of the
// default device as its buffer frees, the program ending once the stream holds nothing
// more to play. Under Wine its sound takes the route that oggplay's takes through OpenAL
// Soft's WASAPI backend (Wine's audio, its pulse driver, the server) with neither OpenAL
// Soft nor oggplay on the way, so that what is lost of it there is Wine's or the server's.
// With --events it is fed as OpenAL Soft's backend feeds its stream, at each period's
// event that the stream signals; without, every 10 ms by its own timer.
#include <windows.h>

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// One call's failure, named, or nothing.
bool failed(HRESULT result, const char *call) {
    if (SUCCEEDED(result))
        return false;
    std::fprintf(stderr, "wasapi_player: %s failed (0x%08lx)\n", call,
                 static_cast<unsigned long>(result));
    return true;
}

int play(const std::vector<char> &samples, bool events) {
    IMMDeviceEnumerator *devices = nullptr;
    IMMDevice *device = nullptr;
    IAudioClient *client = nullptr;
    IAudioRenderClient *render = nullptr;
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    // 100 ms of buffer, in the 100 ns units that WASAPI counts in.
    const REFERENCE_TIME buffer = 1000000;
    UINT32 frames = 0;
    const HANDLE period = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!period) {
        std::fprintf(stderr, "wasapi_player: CreateEvent failed (%lu)\n", GetLastError());
        return 1;
    }
    if (failed(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                __uuidof(IMMDeviceEnumerator), reinterpret_cast<void **>(&devices)),
               "CoCreateInstance") ||
        failed(devices->GetDefaultAudioEndpoint(eRender, eConsole, &device),
               "GetDefaultAudioEndpoint") ||
        failed(device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
                                reinterpret_cast<void **>(&client)),
               "Activate") ||
        failed(client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                  events ? AUDCLNT_STREAMFLAGS_EVENTCALLBACK : 0, buffer, 0,
                                  &format, nullptr),
               "Initialize") ||
        (events && failed(client->SetEventHandle(period), "SetEventHandle")) ||
        failed(client->GetBufferSize(&frames), "GetBufferSize") ||
        failed(client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void **>(&render)),
               "GetService"))
        return 1;

    // The stream starts once its buffer is full, and is fed every 10 ms (a tenth of it) or
    // at each period's event.
    const UINT32 total = static_cast<UINT32>(samples.size() / format.nBlockAlign);
    UINT32 written = 0;
    bool started = false;
    for (;;) {
        UINT32 padding = 0;
        if (failed(client->GetCurrentPadding(&padding), "GetCurrentPadding"))
            return 1;
        if (written == total && padding == 0)
            break;
        const UINT32 count = std::min(frames - padding, total - written);
        BYTE *data = nullptr;
        if (count > 0) {
            if (failed(render->GetBuffer(count, &data), "GetBuffer"))
                return 1;
            std::memcpy(data, samples.data() + std::size_t{written} * format.nBlockAlign,
                        std::size_t{count} * format.nBlockAlign);
            if (failed(render->ReleaseBuffer(count, 0), "ReleaseBuffer"))
                return 1;
            written += count;
        }
        if (!started && (padding + count == frames || written == total)) {
            if (failed(client->Start(), "Start"))
                return 1;
            started = true;
        }
        if (events && started)
            WaitForSingleObject(period, 2000);
        else
            Sleep(10);
    }
    client->Stop();
    render->Release();
    client->Release();
    device->Release();
    devices->Release();
    CloseHandle(period);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const bool events = argc == 3 && std::strcmp(argv[1], "--events") == 0;
    if (argc != 2 && !events) {
        std::fprintf(stderr, "Syntax: wasapi_player [--events] RAWFILE\n");
        return 2;
    }
    const char *path = argv[argc - 1];
    std::ifstream file(path, std::ios::binary);
    const std::vector<char> samples((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (!file || samples.empty() || samples.size() % 4 != 0) {
        std::fprintf(stderr, "wasapi_player: %s holds no 16-bit stereo samples\n", path);
        return 1;
    }
    if (failed(CoInitializeEx(nullptr, COINIT_MULTITHREADED), "CoInitializeEx"))
        return 1;
    const int status = play(samples, events);
    CoUninitialize();
    return status;
}

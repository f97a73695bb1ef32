// Fetches one URL into one local file: first through the system's URL moniker
// (with progress and cancellation), then, when that fails for any reason but
// cancellation, through a plain WinHTTP GET with the user's proxy settings.
#pragma once

#include <windows.h>
#include <servprov.h>
#include <urlmon.h>

#include <atomic>
#include <string>

// Package size (the response's Content-Length) recorded by the WinHTTP path
// whenever it downloads with a progress target; 0 while the moniker path has
// served every download. Written by the downloading thread, read by the
// statistics report once that thread has ended or, when it outlived the
// shutdown wait, while it may still run: hence atomic.
extern std::atomic<DWORD> g_dwPackageSize;

// Status callback for URLDownloadToFileA. Lives on the caller's stack for the
// length of one download and is not reference counted. The progress target
// receives the fraction done (0..1); clearing the keep-running flag cancels
// the download. Either pointer may be null. It also answers IHttpNegotiate
// (directly and through IServiceProvider, which is how some URL moniker
// implementations look for it) so that an HTTP status other than 2xx fails
// the binding instead of leaving the server's error page in the file, and so
// that an announced length of 4 GiB or more is refused. Some moniker
// implementations carry on after a failed OnResponse; the status seen is kept
// so that DownloadFile can still count such a download as failed, and so are
// the announced length and the byte count at the end, against which the file
// on disk is checked.
class CBindCallback : public IBindStatusCallback, public IHttpNegotiate, public IServiceProvider {
 public:
  CBindCallback(std::atomic<float>* progress, std::atomic<LONG>* keepRunning)
      : m_pProgress(progress), m_pKeepRunning(keepRunning) {}
  virtual ~CBindCallback() = default;

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 0; }
  STDMETHODIMP_(ULONG) Release() override { return 0; }

  // IBindStatusCallback
  STDMETHODIMP OnStartBinding(DWORD, IBinding*) override { return E_NOTIMPL; }
  STDMETHODIMP GetPriority(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnLowResource(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP OnProgress(ULONG ulProgress, ULONG ulProgressMax, ULONG ulStatusCode, LPCWSTR szStatusText) override;
  STDMETHODIMP OnStopBinding(HRESULT, LPCWSTR) override { return E_NOTIMPL; }
  STDMETHODIMP GetBindInfo(DWORD*, BINDINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnDataAvailable(DWORD, DWORD, FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  STDMETHODIMP OnObjectAvailable(REFIID, IUnknown*) override { return E_NOTIMPL; }

  // IHttpNegotiate
  STDMETHODIMP BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                    LPWSTR* pszAdditionalHeaders) override;
  STDMETHODIMP OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                          LPWSTR* pszAdditionalRequestHeaders) override;

  // IServiceProvider
  STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppv) override;

  // True when the server answered with an HTTP status other than 2xx.
  bool SawHttpError() const { return m_dwResponseCode != 0 && (m_dwResponseCode < 200 || m_dwResponseCode > 299); }
  // True when the data ended before the announced length (a dropped
  // connection that the moniker may still report as success).
  bool EndedShort() const { return m_bEndedShort; }
  // True when the response announced a Content-Length of 4 GiB or more.
  bool TooLarge() const { return m_bTooLarge; }
  // The size the saved file must have: the announced Content-Length of an
  // unencoded body, else the byte count reported at the end of the data.
  // False when neither is known.
  bool ExpectedFileSize(DWORD* size) const;

 private:
  std::atomic<float>* m_pProgress;
  std::atomic<LONG>* m_pKeepRunning;
  DWORD m_dwResponseCode = 0;
  bool m_bEndedShort = false;
  bool m_bTooLarge = false;
  bool m_bAnnounced = false;  // m_dwAnnounced holds a usable Content-Length
  DWORD m_dwAnnounced = 0;
  bool m_bEnded = false;  // m_dwEndCount holds the count at the end of the data
  DWORD m_dwEndCount = 0;
};

// Downloads `url` into `localPath`. Returns 1 when the file was downloaded,
// 0 when not; on failure `error` holds the error text (a successful call may
// leave an earlier text in it). `progress` and `keepRunning` may be null.
int DownloadFile(const std::string& url, const std::string& localPath, std::atomic<float>* progress,
                 std::atomic<LONG>* keepRunning, std::string& error);

// The WinHTTP fallback of DownloadFile, same contract. Returns 1 when at least
// one byte was written, every read and write succeeded and, whenever the
// server announced a length, the whole of it arrived; else 0. A length of
// 4 GiB or more fails with ERROR_FILE_TOO_LARGE before the file is created.
int WinHttpDownloadFile(const std::string& url, const std::string& localPath, std::atomic<float>* progress,
                        std::atomic<LONG>* keepRunning, std::string& error);

// Result values of QueryProxySettings.
enum ProxyAccess {
  kProxyAutoNone = -1,  // auto-proxy answered without a list
  kProxyNone = 0,
  kProxyAutoList = 1,
  kProxyManual = 2,  // the only one that changes a download
  kProxySocks = 5,
};

// Finds the proxy for `url` from the user's Internet settings. `proxyOut` and
// `bypassOut` are caller buffers of 256 bytes receiving UTF-8 text. Automatic
// discovery (a script or auto-detection) is given at most the downloader's
// time-out and ends as soon as `keepRunning` (may be null) reads 0; a
// discovery that did not finish counts as failed and the manual branch runs.
int QueryProxySettings(const wchar_t* url, char* proxyOut, char* bypassOut,
                       const std::atomic<LONG>* keepRunning = nullptr);

// Copies the entry of a per-scheme proxy list that follows `prefix` (up to
// the next ";" or the end) into `out` (at most outSize - 1 bytes) and returns
// true; false when the prefix does not occur in `list`.
bool ExtractProxyEntry(const char* prefix, const char* list, char* out, size_t outSize);

namespace lumora {
// Replaces the 10-second WinHTTP time-outs (name resolution, connect, send,
// receive); 0 restores them. For tests and the developer tool.
void SetWinHttpTimeoutForTesting(int milliseconds);
}  // namespace lumora

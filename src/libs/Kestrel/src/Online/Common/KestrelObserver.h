#pragma once
// What the game implements to receive the results of the web services.

class KestrelObserver
{
public:
    // The transfer failed, or the reply could not be read.
    virtual void OnNetworkError() = 0;
    virtual void OnRequestTimeout(int functionId) = 0;
    // `reply` is the text after the reply's status item, `length` its length.
    virtual void OnRequestSuccess(int functionId, const char* reply, int length) = 0;
    virtual void OnRequestFailure(int functionId, int errorCode) = 0;
    virtual void OnDownloadError(int /*code*/) {}

protected:
    ~KestrelObserver() = default;
};

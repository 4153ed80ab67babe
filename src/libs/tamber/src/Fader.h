#pragma once
// A linear fade from a start value to a target over a duration in seconds: the engine's gains,
// an emitter's play/pause/stop fade and its pitch glide.

namespace tamber
{

struct Fader
{
    float start = 0.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    bool finished = true;

    float Value() const
    {
        if (duration > elapsed)
            return duration > 0.0f ? start + (target - start) * elapsed / duration : start;
        return target;
    }

    void Advance(float dt)
    {
        if (elapsed < duration)
            elapsed += dt;
        else
            finished = true;
    }

    // From the current value toward `to` over `time` seconds.
    void Restart(float to, float time)
    {
        start = Value();
        target = to;
        elapsed = 0.0f;
        duration = time;
        finished = false;
    }

    // Start 0, target 1, nothing left to run: the value is 1 at once.
    void SetDone()
    {
        start = 0.0f;
        target = 1.0f;
        elapsed = 0.0f;
        duration = 0.0f;
        finished = true;
    }
};

} // namespace tamber

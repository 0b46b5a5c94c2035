#pragma once

namespace velkhorn::ui
{

/** A control that a gate rule opens and closes. A closed control stays visible at 32 %
    opacity and ignores the mouse; its parameter keeps its value and keeps sounding.
    Every control starts open. Message thread only. */
class Gateable
{
public:
    virtual ~Gateable() = default;

    /** May come at any time after construction, also before the control is first shown
        and also with the state it already has. */
    virtual void setGateOpen (bool open) = 0;
};

} // namespace velkhorn::ui
